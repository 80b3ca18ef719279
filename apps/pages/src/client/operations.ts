// The table of the host's 66 operations.
import { readBootstrap, readSession } from "./bootstrap";
import { apiFetch, downloadUrl, uploadClip } from "./request";
import type {
  Bootstrap,
  Clip,
  CloudTest,
  Composer,
  DeskInfo,
  Id,
  Issue,
  JobState,
  LogLine,
  Message,
  Monitor,
  OpsDoc,
  Proposal,
  SessionDoc,
  SessionRow,
  Stt,
  TapeDoc,
  User,
} from "./types";

const get = <T = Record<string, any>>(path: string) => apiFetch<T>(path);

// Absent keys vanish in JSON.stringify; nothing to carry sends "{}".
const post = <T = Record<string, any>>(path: string, body: object = {}) =>
  apiFetch<T>(path, { method: "POST", body: JSON.stringify(body) });

type Fields = Record<string, unknown>;

export const api = {
  // Session and sign-in
  // Read at the edge: every screen draws from these two.
  bootstrap: (): Promise<Bootstrap> => get<unknown>("/api/bootstrap").then(readBootstrap),
  session: (): Promise<SessionDoc> => get<unknown>("/api/session").then(readSession),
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
