import { render } from "@testing-library/react";
import type { ComponentProps } from "react";
import { describe, expect, it } from "vitest";
import { DESK_OFFLINE_TEXT, NoticeBars } from "./NoticeBars";

type Bars = Omit<ComponentProps<typeof NoticeBars>, "busy">;
const none: Bars = { offline: false, update: null, lockNotice: null, jobNotice: null, error: null };
const bars = (container: HTMLElement) =>
  [...container.querySelectorAll("p.issue.bar")].map((p) => p.textContent);

describe("NoticeBars", () => {
  it.each<[string, Partial<Bars>, string[]]>([
    ["nothing to say", {}, []],
    ["offline", { offline: true }, [DESK_OFFLINE_TEXT]],
    ["a draft lock", { lockNotice: "Jo has the draft." }, ["Jo has the draft."]],
    ["a transcription", { jobNotice: "Jo is transcribing." }, ["Jo is transcribing."]],
    ["an error", { error: "save failed" }, ["save failed"]],
    [
      "all of them, in order",
      { offline: true, lockNotice: "lock", jobNotice: "job", error: "err" },
      [DESK_OFFLINE_TEXT, "lock", "job", "err"],
    ],
  ])("shows %s", (_name, props, want) => {
    const { container } = render(<NoticeBars {...none} {...props} busy={null} />);
    expect(bars(container)).toEqual(want);
  });
});
