import { describe, expect, it } from "vitest";
import { firstSet, marksFrom } from "./marks";

describe("marksFrom", () => {
  it.each([
    ["ordered times", 2, 5, 2, 5],
    ["times the wrong way round", 5, 2, 2, 5],
    ["a negative time", -3, 4, 0, 4],
    ["both negative", -3, -1, 0, 0.1],
    ["both at one time", 7, 7, 7, 7.1],
    ["times closer than 0.1 s", 1, 1.05, 1, 1.1],
    ["times exactly 0.1 s apart", 1, 1.1, 1, 1.1],
  ])("%s", (_name, a, b, start, end) => {
    const marks = marksFrom(a, b);
    expect(marks.start).toBeCloseTo(start, 9);
    expect(marks.end).toBeCloseTo(end, 9);
  });
});

describe("firstSet", () => {
  it.each<[string, (number | null | undefined)[], number]>([
    ["the first value when set", [3, 4, 5], 3],
    ["skips 0", [0, 4, 5], 4],
    ["skips missing values", [undefined, null, 5], 5],
    ["0 when none is set", [0, undefined, null], 0],
    ["0 without values", [], 0],
  ])("%s", (_name, values, expected) => {
    expect(firstSet(...values)).toBe(expected);
  });
});
