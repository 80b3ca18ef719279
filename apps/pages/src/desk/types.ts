// Shapes of the host's answers as the Desk tab reads them. Every field the
// host may leave out is optional here.

export interface Clip {
  path: string;
  label?: string;
  kind?: string;
  date?: string;
  has_tape?: boolean;
  has_draft?: boolean;
  selected?: boolean;
}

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

export interface Composer {
  body?: string;
  media_path?: string;
  source_path?: string;
  transcript_path?: string;
  transcript_id?: string | number;
  proposals?: { id?: string | number; label?: string; body?: string }[];
  revised?: string;
  issues?: unknown[];
}

export interface DeskBoot {
  user: { id?: string | number; display?: string };
  composer: Composer;
  clips?: Clip[];
  tape_on_file?: boolean;
  stt?: SttState;
  presence?: { tape_job?: JobState | null };
}

export type TapeStatus = "idle" | "running" | "ready" | "error";
export type TranscriptMode = "follow" | "copy";
