import { describe, expect, it } from "vitest";
import { sameJson } from "./sameJson";

describe("sameJson", () => {
  it.each([
    ["equal nested values", { a: [1, { w: "x", t: 0 }] }, { a: [1, { w: "x", t: 0 }] }, true],
    ["a changed word", [{ w: "x" }], [{ w: "y" }], false],
    ["a missing key", { a: 1, b: undefined }, { a: 1, c: undefined }, false],
    ["an extra element", [1], [1, 2], false],
    ["an array and an object", [], {}, false],
    ["null and an object", null, {}, false],
  ])("%s", (_name, a, b, same) => {
    expect(sameJson(a, b)).toBe(same);
  });
});
