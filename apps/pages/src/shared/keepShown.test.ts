import { describe, expect, it } from "vitest";
import { keepShown } from "./keepShown";

const rows = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `r${i}`, n: i, tags: [i] }));

describe("keepShown", () => {
  it.each<[string, unknown]>([
    ["a list of records", rows(3)],
    ["a document with lists inside", { host: { pid: 1 }, jobs: rows(2), shells: ["a", "b"] }],
    ["an empty list", []],
    ["a text", "x"],
  ])("keeps the shown value when %s comes again unchanged", (_name, value) => {
    const again = JSON.parse(JSON.stringify(value));
    expect(keepShown(value, again)).toBe(value);
  });

  it("gives the new list when one entry changed, sharing every other entry", () => {
    const shown = rows(4);
    const next = rows(4);
    next[2].n = 99;
    const kept = keepShown(shown, next);
    expect(kept).not.toBe(shown);
    expect(kept).toEqual(next);
    expect(kept.map((row, i) => row === shown[i])).toEqual([true, true, false, true]);
    // Inside the changed entry, what did not change is shared too.
    expect(kept[2].tags).toBe(shown[2].tags);
  });

  it("keeps the entries of rows that moved, by their id", () => {
    const shown = rows(3);
    const next = [{ id: "new", n: -1, tags: [] }, ...rows(3)];
    const kept = keepShown(shown, next);
    expect(kept.slice(1).map((row, i) => row === shown[i])).toEqual([true, true, true]);
    expect(kept[0]).toBe(next[0]);
  });

  it.each<[string, unknown, unknown]>([
    ["a field gone", { a: 1, b: 2 }, { a: 1 }],
    ["a field added", { a: 1 }, { a: 1, b: 2 }],
    ["a field renamed", { a: 1 }, { b: 1 }],
    ["a list shorter", [1, 2], [1]],
    ["a list made an object", [1], { 0: 1 }],
    ["a value made null", { a: { b: 1 } }, { a: null }],
  ])("gives the new value with %s", (_name, shown, next) => {
    const kept = keepShown(shown, next);
    expect(kept).not.toBe(shown);
    expect(kept).toEqual(next);
  });
});
