import type { Id } from "../api";

export type OpsDoc = {
  host?: { pid?: number; bind?: string; uptime_s?: number };
  tools?: {
    node?: { version?: string };
    ffmpeg?: { ok?: boolean; version?: string };
    whisper?: { ok?: boolean };
    ready?: boolean;
  };
  library?: {
    clips?: number;
    grabien?: number;
    tapes?: number;
    words?: number;
    cuts?: number;
    tape_bytes?: number;
  };
  stt?: {
    level?: string;
    levels?: Array<{ ready?: boolean }>;
    download?: { status?: string; pct?: number };
  };
  jobs?: Job[];
  shells?: string[];
  folders?: string[];
};

export type Job = { id: Id; level?: string; status?: string };

export type Session = {
  id: Id;
  display?: string;
  handle?: string;
  ip?: string;
  current?: boolean;
};

/** The root's action runner: a busy label and the action to run under it. */
export type Run = (label: string, action: () => Promise<unknown>) => unknown;

export const FALLBACK_SHELLS = [
  "ffmpeg-version",
  "node-version",
  "disk-var",
  "stt-cache",
  "host-pid",
];
