// The desk's two channels to the outside: the host's HTTP API (JSON under
// "/api" on the page's own origin, with the browser's credentials) and the
// page-script commands of the application window.

// ---- Answer documents (fields the screens read; the host may send more) ----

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

// ---- The request function ----

export type RequestOptions = { method?: string; body?: string };

const JSON_TYPE = "application/json";

// Reads an answer: its body as JSON (anything else counts as the empty
// object), a non-2xx status as an error carrying the host's text.
async function judge<T>(response: Response): Promise<T> {
  let data: unknown;
  try {
    data = JSON.parse(await response.text());
  } catch {
    data = {};
  }
  if (data === null || typeof data !== "object") data = {};
  if (!response.ok) {
    const error = (data as { error?: unknown }).error;
    throw new Error(typeof error === "string" && error !== "" ? error : response.statusText);
  }
  return data as T;
}

export async function apiFetch<T = Record<string, any>>(
  path: string,
  options: RequestOptions = {},
): Promise<T> {
  const response = await fetch(path, {
    method: options.method ?? "GET",
    body: options.body,
    headers: { "content-type": JSON_TYPE },
    credentials: "include",
  });
  return judge<T>(response);
}

const get = <T = Record<string, any>>(path: string) => apiFetch<T>(path);

// Absent keys vanish in JSON.stringify; nothing to carry sends "{}".
const post = <T = Record<string, any>>(path: string, body: object = {}) =>
  apiFetch<T>(path, { method: "POST", body: JSON.stringify(body) });

type Fields = Record<string, unknown>;

// ---- Address builders ----

export function downloadUrl(path: string): string {
  return "/api/clips/download?src=" + encodeURIComponent(path);
}

// The trim player's media address; the video element sends the credentials.
export function mediaUrl(path: string): string {
  return "/api/media?src=" + encodeURIComponent(path);
}

// The raw upload: the file itself as the body and its name, unencoded, in
// "x-filename". No content type of ours: the browser sends the file's own.
export async function uploadClip(file: File): Promise<{ clips?: Clip[]; composer?: Composer }> {
  const response = await fetch("/api/clips/upload", {
    method: "POST",
    body: file,
    headers: { "x-filename": file.name },
    credentials: "include",
  });
  return judge(response);
}

// ---- The 66 operations ----

export const api = {
  // Session and sign-in
  bootstrap: () => get<Bootstrap>("/api/bootstrap"),
  session: () => get<SessionDoc>("/api/session"),
  signup: (form: Fields) => post("/api/signup", form),
  login: (handle: string, password: string) => post("/api/login", { handle, password }),
  logout: () => post("/api/logout"),
  loopback: () => apiFetch("/api/loopback-session", { method: "POST" }),
  claimInvite: (handle: string, token: string, password: string) =>
    post("/api/invite/claim", { handle, token, password }),
  presence: (fields: { tab?: string; clip?: string } = {}) => post("/api/presence", fields),

  // Workspace, posting accounts and members
  saveWorkspace: (fields: { name?: string; theme?: string }) => post("/api/workspace", fields),
  saveAccount: (fields: { name?: string; handle?: string }) => post("/api/accounts", fields),
  selectAccount: (id: Id) => post("/api/accounts/select", { id }),
  accountStatus: (id: Id, status: string) => post(`/api/accounts/${id}/status`, { status }),
  deleteAccount: (id: Id) => post(`/api/accounts/${id}/delete`),
  createUser: (fields: Fields) => post<{ user?: User }>("/api/users", fields),
  setRole: (id: Id, role: string) => post(`/api/users/${id}/role`, { role }),
  updateUser: (id: Id, fields: Fields) => post(`/api/users/${id}/update`, fields),
  deleteUser: (id: Id) => post(`/api/users/${id}/delete`),
  setPassword: (user_id: Id, password: string) => post("/api/password", { user_id, password }),
  invitePack: (fields: { user_id?: Id; reset?: boolean } = {}) =>
    post<{ text?: string; handle?: string }>("/api/invite", fields),

  // Connections, settings, sharing, backup and update
  addConnection: (fields: Fields) => post("/api/connections", fields),
  connection: (id: Id, action: string, extra: Fields = {}) =>
    post(`/api/connections/${id}`, { action, ...extra }),
  deleteConnection: (id: Id) => post(`/api/connections/${id}/delete`),
  cloudSettings: () => get("/api/settings/cloud"),
  saveCloud: (fields: Fields) =>
    post<{ tests?: { neon?: CloudTest; r2?: CloudTest } }>("/api/settings/cloud", fields),
  deskShare: (fields: { lan?: boolean; public_desk_url?: string }) =>
    post<{ desk?: DeskInfo }>("/api/desk/share", fields),
  desk: () => get("/api/desk"),
  backups: () => get("/api/backup"),
  createBackup: () => post<{ backup?: { id: Id; bytes?: number } }>("/api/backup"),
  restoreBackup: (id: Id) => post("/api/backup/restore", { id }),
  latestUpdate: () => get<{ version?: string; notes?: string }>("/api/update/latest"),

  // Drafts and agent
  saveComposer: (fields: { body?: string }) => post("/api/composer", fields),
  check: (body: string) => post("/api/composer/check", { body }),
  grammar: (body: string) => post("/api/composer/grammar", { body }),
  applyIssue: (issue: Issue) =>
    post<{ composer?: Composer }>("/api/composer/apply-issue", { issue }),
  applyRevised: () => post<{ composer?: Composer }>("/api/composer/apply-revised"),
  propose: (body: string, notes = "", style = "medium") =>
    post<{ proposals?: Proposal[]; composer?: Composer }>("/api/composer/propose", {
      body,
      notes,
      style,
    }),
  copy: () => post("/api/composer/copy"),
  load: () => post("/api/composer/load"),
  clipboard: (text: string) => post("/api/composer/clipboard", { body: text }),
  probe: () => get<{ duration?: number }>("/api/composer/probe"),
  trim: (start: number, end: number) => post("/api/composer/trim", { start, end }),
  agent: () => get("/api/agent"),
  chat: (prompt: string, mode: string) =>
    post<{ thread?: { messages?: Message[] }; composer?: Composer }>("/api/agent/chat", {
      prompt,
      mode,
    }),

  // Clips, transcripts and speech-to-text
  clips: () => get<{ clips?: Clip[] }>("/api/clips"),
  selectClip: (path: string) => post<{ composer?: Composer }>("/api/clips/select", { path }),
  syncClips: () => post<{ clips?: Clip[] }>("/api/clips/sync"),
  uploadClip,
  downloadUrl,
  tape: () => get<TapeDoc>("/api/tape"),
  transcribe: (force = true) =>
    post<{ status?: string; error?: string }>("/api/tape/transcribe", { force }),
  tapeJob: () => get<JobState>("/api/tape/job"),
  cleanTape: () => post<TapeDoc>("/api/tape/clean"),
  labelSpeaker: (from: string, to: string) => post<TapeDoc>("/api/tape/label", { from, to }),
  identifySpeakers: () => post("/api/tape/speakers"),
  diarize: () => post("/api/tape/diarize"),
  repairTape: () => post("/api/tape/repair"),
  stt: () => get<Stt>("/api/stt"),
  setStt: (level: string) => post<Stt>("/api/stt", { level }),

  // Monitors, ops and sessions
  monitors: () => get<{ monitors?: Monitor[] }>("/api/monitors"),
  monitor: (id: Id, action: string) => post(`/api/monitors/${id}`, { action }),
  ops: () => get<OpsDoc>("/api/ops"),
  opsLogs: (n = 160) => get<{ logs?: LogLine[] }>(`/api/ops/logs?n=${n}`),
  opsShell: (id: string) => post<{ stdout?: string; stderr?: string }>("/api/ops/shell", { id }),
  sessions: () => get<{ sessions?: SessionRow[] }>("/api/sessions"),
  revokeSession: (id: Id) => post("/api/sessions/revoke", { id }),
  revokeOtherSessions: () => post("/api/sessions/revoke-others"),
};

// ---- Page-script commands ----

type Invoke = (command: string, args?: unknown) => Promise<unknown>;

declare global {
  interface Window {
    __WINDOW_SHELL__?: { core?: { invoke?: Invoke } };
    __WINDOW_SHELL_INTERNALS__?: { invoke?: Invoke };
  }
}

// Calls one command of the application window; null outside it. A rejection
// passes through unchanged: a plain text, not an Error.
export async function invokeNative<T = unknown>(command: string, args?: object): Promise<T | null> {
  const invoke = window.__WINDOW_SHELL__?.core?.invoke;
  if (typeof invoke !== "function") return null;
  return (await (args === undefined ? invoke(command) : invoke(command, args))) as T;
}
