import { describe, expect, it } from "vitest";
import { isNewer, updateBarText, updateNotice } from "./version";

describe("update notice", () => {
  it.each([
    ["0.3.1", "0.3.0", true],
    ["1.0.0", "0.9.9", true],
    ["0.10.0", "0.9.0", true],
    ["0.3.0.1", "0.3.0", true],
    ["0.2.9", "0.3.0", false],
    ["0.3", "0.3.0", false],
    ["0.3.0", "0.3.0", false],
    ["0.3.x", "0.3.0", false],
  ])("%s newer than %s: %j", (latest, current, newer) => {
    expect(isNewer(latest, current)).toBe(newer);
  });

  it("compares an empty desk version as 0.3.0 and keeps the notes", () => {
    expect(updateNotice("", { version: "0.3.1", notes: "Faster trims" })).toEqual({
      current: "0.3.0",
      latest: "0.3.1",
      newer: true,
      notes: "Faster trims",
    });
    expect(updateNotice("0.4.0", { version: "0.3.1" })?.newer).toBe(false);
  });

  it("gives nothing for an answer without a version", () => {
    expect(updateNotice("0.3.0", {})).toBeNull();
    expect(updateNotice("0.3.0", { notes: "x" })).toBeNull();
    expect(updateNotice("0.3.0", { version: "" })).toBeNull();
  });

  it("reads notes that are not a text as none", () => {
    expect(updateNotice("0.3.0", { version: "0.3.1", notes: 5 })?.notes).toBe("");
  });

  it("writes the bar with and without notes", () => {
    const notice = { current: "0.3.0", latest: "0.3.1", newer: true, notes: "" };
    expect(updateBarText(notice)).toBe(
      "This app is 0.3.0. 0.3.1 is on the update feed. Setup → App → Check for updates.",
    );
    expect(updateBarText({ ...notice, notes: "Faster trims" })).toBe(
      "This app is 0.3.0. 0.3.1 is on the update feed — Faster trims. Setup → App → Check for updates.",
    );
  });
});
