import { describe, expect, it } from "vitest";
import { formatAgo, monitorStatusText } from "./monitorText";
import type { Monitor } from "../api";

const NOW = Date.parse("2026-12-15T12:00:00.000Z");
const ago = (s: number) => new Date(NOW - s * 1000).toISOString();

describe("formatAgo", () => {
  it.each([
    [0, "0s ago"],
    [59, "59s ago"],
    [59.4, "59s ago"],
    [59.6, "1m ago"],
    [60, "1m ago"],
    [61, "2m ago"],
    [3599, "60m ago"],
    [3600, "1h ago"],
    [3601, "2h ago"],
    [86399, "24h ago"],
    [-120, "0s ago"],
  ])("%s seconds ago reads %s", (s, text) => {
    expect(formatAgo(ago(s), NOW)).toBe(text);
  });

  it.each([
    [undefined, "never"],
    [null, "never"],
    ["", "never"],
    ["yesterday-ish", "—"],
  ])("%s reads %s", (d, text) => {
    expect(formatAgo(d, NOW)).toBe(text);
  });

  it("gives the local date from a day on", () => {
    const d = ago(86400);
    expect(formatAgo(d, NOW)).toBe(new Date(d).toLocaleDateString());
    expect(formatAgo(d, NOW)).not.toMatch(/ago|:/);
  });
});

describe("monitorStatusText", () => {
  it.each<[string, Partial<Monitor>, string]>([
    [
      "error wins",
      { last_error: "feed 503", last_result: { clips: 4 }, last_run: ago(5) },
      "feed 503",
    ],
    ["clip count", { last_result: { clips: 3 }, last_run: ago(5) }, "3 clips"],
    ["one clip", { last_result: { clips: 1 } }, "1 clips"],
    ["no clips", { last_result: { clips: 0 } }, "0 clips"],
    [
      "count not a number",
      { last_result: { clips: "3" } as Monitor["last_result"] & object, last_run: ago(5) },
      "ok",
    ],
    ["empty error", { last_error: "", last_run: ago(5) }, "ok"],
    ["never ran", {}, "waiting"],
    ["null result", { last_result: null }, "waiting"],
  ])("%s", (_name, fields, text) => {
    expect(monitorStatusText({ id: "m", ...fields })).toBe(text);
  });
});
