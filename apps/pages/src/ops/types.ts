export type { OpsDoc, OpsJob, SessionRow } from "../api";

export const FALLBACK_SHELLS = [
  "ffmpeg-version",
  "node-version",
  "disk-var",
  "stt-cache",
  "host-pid",
];
