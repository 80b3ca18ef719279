import type { Stt, SttLevel } from "../api";

// Offered when the host lists no levels.
export const FIXED_LEVELS: SttLevel[] = [
  { id: "base", label: "Fast", ready: true, recommended: false },
  { id: "small", label: "Better", ready: false, recommended: false },
  { id: "medium", label: "Strong", ready: false, recommended: true },
  { id: "turbo", label: "Best", ready: false, recommended: false },
];

export function levelsOf(stt: Stt | undefined): SttLevel[] {
  return stt?.levels && stt.levels.length > 0 ? stt.levels : FIXED_LEVELS;
}

export function levelOf(stt: Stt | undefined): string {
  return stt?.level || "base";
}

export function optionText(level: SttLevel): string {
  return (
    (level.label ?? "") +
    (level.recommended ? " · rec" : "") +
    (level.ready !== true ? " · get" : "")
  );
}

// "Getting Strong": the label of the level being fetched, or its id.
export function gettingText(stt: Stt | undefined): string {
  const fetching = stt?.download?.level;
  const entry = levelsOf(stt).find((level) => level.id === fetching);
  return `Getting ${entry ? entry.label : (fetching ?? "")}`;
}

export function downloadRunning(stt: Stt | undefined): boolean {
  return stt?.download?.status === "running";
}

// The model of the selected level is being fetched.
export function fetchingSelected(stt: Stt | undefined): boolean {
  return downloadRunning(stt) && stt?.download?.level === levelOf(stt);
}
