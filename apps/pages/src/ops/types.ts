export type { OpsDoc, OpsJob as Job, SessionRow as Session } from "../api";

/** The root's action runner: a busy label and the action to run under it. */
export type Run = (label: string, action: () => Promise<unknown>) => unknown;

export const FALLBACK_SHELLS = [
  "ffmpeg-version",
  "node-version",
  "disk-var",
  "stt-cache",
  "host-pid",
];
