// The host's answer documents: the fields the screens read; the host may send more.

export type Id = string | number;

export type SessionDoc = {
  user?: object | null;
  has_users?: boolean;
  loopback_user?: { display?: string } | null;
  gate_required?: boolean;
};

export type Role = "app-admin" | "operator" | "editor" | "viewer" | (string & {});

export type User = { id: Id; handle?: string; display?: string; role?: Role };

export type Account = { id: Id; handle?: string; name?: string; status?: string };

export type Can = {
  accounts?: boolean;
  members?: boolean;
  connections?: boolean;
  app?: boolean;
  monitors?: boolean;
  ops?: boolean;
};

export type Person = { display?: string; handle?: string };

export type Presence = {
  people?: Person[];
  composer_lock?: { user_id?: Id; display?: string; handle?: string } | null;
  tape_job?: { status?: string; user_id?: Id; display?: string } | null;
};

export type Proposal = { id: Id; label?: string; body?: string };

export type Issue = { id: Id; from?: string; to?: string; reason?: string };

export type Composer = {
  body?: string;
  media_path?: string;
  source_path?: string;
  transcript_path?: string;
  transcript_id?: Id;
  proposals?: Proposal[];
  revised?: string;
  issues?: Issue[];
};

export type Clip = {
  path: string;
  label?: string;
  kind?: string;
  date?: string;
  has_tape?: boolean;
  has_draft?: boolean;
  selected?: boolean;
};

export type SttLevel = { id: string; label?: string; ready?: boolean; recommended?: boolean };

export type SttDownload = { status?: string; level?: string; pct?: number; error?: string };

export type Stt = { level?: string; levels?: SttLevel[]; download?: SttDownload };

export type Monitor = {
  id: Id;
  label?: string;
  phase?: string;
  enabled?: boolean;
  running?: boolean;
  last_error?: string;
  last_result?: { clips?: number } | null;
  last_run?: string;
};

export type Connection = {
  id: Id;
  label?: string;
  status?: string;
  phase?: string;
  detail?: string;
  use?: string;
  custom?: boolean;
};

export type DeskInfo = {
  version?: string;
  public_desk_url?: string;
  lan?: boolean;
  lan_urls?: string[];
  desk_url?: string;
  download_url?: string;
};

export type Bootstrap = {
  theme?: string;
  user: { id: Id; display?: string };
  users: User[];
  workspace?: { name?: string; active_account_id?: Id };
  account?: Account;
  active_accounts?: Account[];
  accounts?: Account[];
  can?: Can;
  gates: { propose?: string };
  presence?: Presence;
  composer: Composer;
  clips?: Clip[];
  tape_on_file?: boolean;
  stt?: Stt;
  monitors?: Monitor[];
  connections: Connection[];
  desk?: DeskInfo;
};

export type Word = { w: string; t: number; tEnd?: number };

export type Cue = {
  id?: Id;
  t: number;
  tEnd?: number;
  clock?: string;
  speaker?: string;
  text?: string;
  words?: Word[];
};

export type TapeDoc = { cues?: Cue[] };

export type JobState = { status?: string; pct?: number; stage?: string; error?: string };

export type OpsJob = { id: Id; level?: string; status?: string };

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
  jobs?: OpsJob[];
  shells?: string[];
  folders?: string[];
};

export type LogLine = { t?: string; level?: string; msg?: string };

export type SessionRow = {
  id: Id;
  display?: string;
  handle?: string;
  ip?: string;
  current?: boolean;
};

export type CloudTest = { ok?: boolean; error?: string };

export type Message = { role?: string; content?: string };

// The answers of the actions and polls whose fields a screen reads.

export type ClipsAnswer = { clips?: Clip[] };

export type ComposerAnswer = { composer?: Composer };

export type UploadAnswer = { clips?: Clip[]; composer?: Composer };

export type ChatAnswer = { thread?: { messages?: Message[] }; composer?: Composer };

export type ProposeAnswer = { proposals?: Proposal[]; composer?: Composer };

export type MonitorsAnswer = { monitors?: Monitor[] };

export type InviteAnswer = { text?: string; handle?: string };

export type CreateUserAnswer = { user?: { id?: Id; handle?: string } };

export type BackupAnswer = { backup?: { id?: Id; bytes?: number } };

export type CloudAnswer = { tests?: { neon?: CloudTest; r2?: CloudTest } };

export type ShareAnswer = { desk?: DeskInfo };
