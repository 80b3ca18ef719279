import { describe, expect, it } from "vitest";
import { formatClock } from "./formatClock";

describe("formatClock", () => {
  it.each([
    [0, "00:00.0"],
    [undefined, "00:00.0"],
    ["12", "00:00.0"],
    [Number.NaN, "00:00.0"],
    [-4, "00:00.0"],
    [75.25, "01:15.3"],
    [59.96, "01:00.0"],
    [59.94, "00:59.9"],
    [9.05, "00:09.1"],
    [600, "10:00.0"],
    [3725, "62:05.0"],
  ])("%s reads %s", (seconds, text) => {
    expect(formatClock(seconds)).toBe(text);
  });
});
