import type { Id } from "../api";

export type { OpsDoc, SessionRow as Session } from "../api";

export type Job = { id: Id; level?: string; status?: string };

/** The root's action runner: a busy label and the action to run under it. */
export type Run = (label: string, action: () => Promise<unknown>) => unknown;

export const FALLBACK_SHELLS = [
  "ffmpeg-version",
  "node-version",
  "disk-var",
  "stt-cache",
  "host-pid",
];
