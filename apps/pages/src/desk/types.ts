// Shapes of the host's answers as the Desk tab reads them. Every field the
// host may leave out is optional here.

export interface Word {
  w: string;
  t: number;
  tEnd?: number;
}

export interface Cue {
  id?: string | number;
  t: number;
  tEnd?: number;
  clock?: string;
  speaker?: string;
  text?: string;
  words?: Word[];
}

export interface Turn {
  id?: string | number;
  t: number;
  clock?: string;
  speaker: string;
  grafs: Word[][];
  text: string;
  words: Word[];
}

export interface SttLevel {
  id: string;
  label?: string;
  ready?: boolean;
  recommended?: boolean;
}

export interface SttDownload {
  status?: string;
  level?: string;
  pct?: number;
  error?: string;
}

export interface SttState {
  level?: string;
  levels?: SttLevel[];
  download?: SttDownload;
}

export interface JobState {
  status?: string;
  pct?: number;
  stage?: string;
  error?: string;
  user_id?: string;
  display?: string;
}

export type TapeStatus = "idle" | "running" | "ready" | "error";
export type TranscriptMode = "follow" | "copy";
