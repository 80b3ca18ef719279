export type { OpsDoc, OpsJob as Job, SessionRow as Session } from "../api";

export const FALLBACK_SHELLS = [
  "ffmpeg-version",
  "node-version",
  "disk-var",
  "stt-cache",
  "host-pid",
];
