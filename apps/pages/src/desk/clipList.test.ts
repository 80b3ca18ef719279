import { describe, expect, it } from "vitest";
import type { Clip } from "../api";
import { keepShownClips } from "./clipList";

const clip = (path: string, more: Partial<Clip> = {}): Clip => ({
  path,
  label: path,
  kind: "dvr",
  has_tape: false,
  ...more,
});

describe("keepShownClips", () => {
  const shown = [clip("a"), clip("b"), clip("c")];

  it("keeps the list shown when the answer is the same list", () => {
    expect(
      keepShownClips(
        shown,
        shown.map((c) => ({ ...c })),
      ),
    ).toBe(shown);
  });

  it.each<[string, Clip[], boolean[]]>([
    [
      "one entry changed",
      [clip("a"), clip("b", { has_draft: true }), clip("c")],
      [true, false, true],
    ],
    ["a field added", [clip("a"), clip("b"), clip("c", { date: "" })], [true, true, false]],
    ["a new entry first", [clip("n"), clip("a"), clip("b"), clip("c")], [false, true, true, true]],
    ["an entry gone", [clip("a"), clip("c")], [true, true]],
    ["the order turned", [clip("c"), clip("b"), clip("a")], [true, true, true]],
  ])("with %s, a new list that reuses each unchanged entry", (_name, next, reused) => {
    const merged = keepShownClips(shown, next);
    expect(merged).not.toBe(shown);
    expect(merged).toStrictEqual(next);
    expect(merged.map((c) => shown.includes(c))).toEqual(reused);
  });
});
