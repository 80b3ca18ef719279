import { describe, expect, it } from "vitest";
import type { Stt } from "../api";
import {
  FIXED_LEVELS,
  downloadRunning,
  fetchingSelected,
  gettingText,
  levelOf,
  levelsOf,
  optionText,
} from "./sttLevels";

const LEVELS = [
  { id: "x1", label: "One", ready: true, recommended: true },
  { id: "x2", label: "Two", ready: false, recommended: false },
];

describe("transcription levels", () => {
  it("reads the fixed list as Fast; Better · get; Strong · rec · get; Best · get", () => {
    expect(FIXED_LEVELS.map(optionText)).toEqual([
      "Fast",
      "Better · get",
      "Strong · rec · get",
      "Best · get",
    ]);
  });

  it.each([
    [{ label: "L", ready: true, recommended: false }, "L"],
    [{ label: "L", ready: true, recommended: true }, "L · rec"],
    [{ label: "L", recommended: true }, "L · rec · get"],
    [{ label: "L", ready: "yes" as unknown as boolean }, "L · get"],
    [{ ready: true }, ""],
  ])("gives %j the text %j", (level, text) => {
    expect(optionText({ id: "l", ...level })).toBe(text);
  });

  it.each<[string, Stt | undefined, string, string]>([
    ["no stt", undefined, "fixed", "base"],
    ["an empty level", { level: "", levels: [] }, "fixed", "base"],
    ["the host's list", { level: "x2", levels: LEVELS }, "host", "x2"],
  ])("with %s (%j): the %s list, level %j", (_name, stt, list, level) => {
    expect(levelsOf(stt)).toEqual(list === "fixed" ? FIXED_LEVELS : LEVELS);
    expect(levelOf(stt)).toBe(level);
  });

  it.each<[Stt, boolean, boolean, string]>([
    [
      { level: "x2", levels: LEVELS, download: { status: "running", level: "x2" } },
      true,
      true,
      "Getting Two",
    ],
    [
      { level: "x1", levels: LEVELS, download: { status: "running", level: "x2" } },
      true,
      false,
      "Getting Two",
    ],
    [{ levels: LEVELS, download: { status: "running", level: "zz" } }, true, false, "Getting zz"],
    [{ download: { status: "running", level: "base" } }, true, true, "Getting Fast"],
    [{ download: { status: "ready", level: "base" } }, false, false, "Getting Fast"],
  ])("download %j: running %j, the selected level's %j, %j", (stt, running, selected, text) => {
    expect(downloadRunning(stt)).toBe(running);
    expect(fetchingSelected(stt)).toBe(selected);
    expect(gettingText(stt)).toBe(text);
  });
});
