import type { Word } from "../api";

// The Desk tab's own records; the host's documents are typed in api.ts.
export type { Cue, Word } from "../api";

export interface Turn {
  id?: string | number;
  t: number;
  clock?: string;
  speaker: string;
  grafs: Word[][];
  text: string;
  words: Word[];
}

export type TapeStatus = "idle" | "running" | "ready" | "error";
export type TranscriptMode = "follow" | "copy";
