import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { OpsBadge, badgeTone } from "./OpsBadge";

describe("OpsBadge", () => {
  it.each([
    ["connected", "ok"],
    ["active", "ok"],
    ["ok", "ok"],
    ["up", "ok"],
    ["ready", "ok"],
    ["needs-auth", "warn"],
    ["paused", "warn"],
    ["idle", "warn"],
    ["error", "err"],
    ["down", "err"],
    ["queued", "down"],
    ["OK", "down"],
    ["constructor", "down"],
    [undefined, "down"],
  ])("%s has the tone %s", (status, tone) => {
    expect(badgeTone(status)).toBe(tone);
  });

  it("shows the status as its text with the tone beside badge", () => {
    render(<OpsBadge status="paused" />);
    expect(screen.getByText("paused").className).toBe("badge warn");
  });
});
