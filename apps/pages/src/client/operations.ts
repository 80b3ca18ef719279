// The table of the host's 66 operations. Every answer a screen reads goes
// through its reader (answers.ts, bootstrap.ts) before any screen sees it.
import {
  readBackupAnswer,
  readChatAnswer,
  readClipsAnswer,
  readCloudAnswer,
  readComposerAnswer,
  readCreateUserAnswer,
  readInviteAnswer,
  readJobAnswer,
  readLogsAnswer,
  readMonitorsAnswer,
  readOpsAnswer,
  readProbeAnswer,
  readProposeAnswer,
  readSessionsAnswer,
  readShareAnswer,
  readShellAnswer,
  readSttAnswer,
  readTapeAnswer,
  readTranscribeAnswer,
  readUpdateAnswer,
} from "./answers";
import { readBootstrap, readSession } from "./bootstrap";
import { CLIP_REQUESTS, createClipGate, type ClipGate } from "./clipGate";
import { apiFetch, downloadUrl, uploadClip } from "./request";
import type { Bootstrap, Id, Issue, SessionDoc } from "./types";

// `signal`: the polls end their requests with it.
const get = <T = Record<string, any>>(path: string, signal?: AbortSignal) =>
  apiFetch<T>(path, { signal });

// Absent keys vanish in JSON.stringify; nothing to carry sends "{}".
const post = <T = Record<string, any>>(path: string, body: object = {}, signal?: AbortSignal) =>
  apiFetch<T>(path, { method: "POST", body: JSON.stringify(body), signal });

type Fields = Record<string, unknown>;

const table = {
  // Session and sign-in
  // Not JSON fails the load: it never stands for an empty desk.
  bootstrap: (): Promise<Bootstrap> =>
    apiFetch<unknown>("/api/bootstrap", { strict: true }).then(readBootstrap),
  session: (): Promise<SessionDoc> => get<unknown>("/api/session").then(readSession),
  signup: (form: Fields) => post("/api/signup", form),
  login: (handle: string, password: string) => post("/api/login", { handle, password }),
  logout: () => post("/api/logout"),
  loopback: () => apiFetch("/api/loopback-session", { method: "POST" }),
  claimInvite: (handle: string, token: string, password: string) =>
    post("/api/invite/claim", { handle, token, password }),
  presence: (fields: { tab?: string; clip?: string } = {}, signal?: AbortSignal) =>
    post("/api/presence", fields, signal),

  // Workspace, posting accounts and members
  saveWorkspace: (fields: { name?: string; theme?: string }) => post("/api/workspace", fields),
  saveAccount: (fields: { name?: string; handle?: string }) => post("/api/accounts", fields),
  selectAccount: (id: Id) => post("/api/accounts/select", { id }),
  accountStatus: (id: Id, status: string) => post(`/api/accounts/${id}/status`, { status }),
  deleteAccount: (id: Id) => post(`/api/accounts/${id}/delete`),
  createUser: (fields: Fields) => post<unknown>("/api/users", fields).then(readCreateUserAnswer),
  setRole: (id: Id, role: string) => post(`/api/users/${id}/role`, { role }),
  updateUser: (id: Id, fields: Fields) => post(`/api/users/${id}/update`, fields),
  deleteUser: (id: Id) => post(`/api/users/${id}/delete`),
  setPassword: (user_id: Id, password: string) => post("/api/password", { user_id, password }),
  invitePack: (fields: { user_id?: Id; reset?: boolean } = {}) =>
    post<unknown>("/api/invite", fields).then(readInviteAnswer),

  // Connections, settings, sharing, backup and update
  addConnection: (fields: Fields) => post("/api/connections", fields),
  connection: (id: Id, action: string, extra: Fields = {}) =>
    post(`/api/connections/${id}`, { action, ...extra }),
  deleteConnection: (id: Id) => post(`/api/connections/${id}/delete`),
  cloudSettings: () => get("/api/settings/cloud"),
  saveCloud: (fields: Fields) => post<unknown>("/api/settings/cloud", fields).then(readCloudAnswer),
  deskShare: (fields: { lan?: boolean; public_desk_url?: string }) =>
    post<unknown>("/api/desk/share", fields).then(readShareAnswer),
  desk: () => get("/api/desk"),
  backups: () => get("/api/backup"),
  createBackup: () => post<unknown>("/api/backup").then(readBackupAnswer),
  restoreBackup: (id: Id) => post("/api/backup/restore", { id }),
  latestUpdate: () => get<unknown>("/api/update/latest").then(readUpdateAnswer),

  // Drafts and agent
  saveComposer: (fields: { body?: string }) => post("/api/composer", fields),
  check: (body: string) => post("/api/composer/check", { body }),
  grammar: (body: string) => post("/api/composer/grammar", { body }),
  applyIssue: (issue: Issue) =>
    post<unknown>("/api/composer/apply-issue", { issue }).then(readComposerAnswer),
  applyRevised: () => post<unknown>("/api/composer/apply-revised").then(readComposerAnswer),
  propose: (body: string, notes = "", style = "medium") =>
    post<unknown>("/api/composer/propose", { body, notes, style }).then(readProposeAnswer),
  copy: () => post("/api/composer/copy"),
  load: () => post("/api/composer/load"),
  clipboard: (text: string) => post("/api/composer/clipboard", { body: text }),
  probe: () => get<unknown>("/api/composer/probe").then(readProbeAnswer),
  trim: (start: number, end: number) => post("/api/composer/trim", { start, end }),
  agent: () => get("/api/agent"),
  chat: (prompt: string, mode: string) =>
    post<unknown>("/api/agent/chat", { prompt, mode }).then(readChatAnswer),

  // Clips, transcripts and speech-to-text
  clips: (signal?: AbortSignal) => get<unknown>("/api/clips", signal).then(readClipsAnswer),
  selectClip: (path: string) =>
    post<unknown>("/api/clips/select", { path }).then(readComposerAnswer),
  syncClips: () => post<unknown>("/api/clips/sync").then(readClipsAnswer),
  uploadClip,
  downloadUrl,
  tape: (signal?: AbortSignal) => get<unknown>("/api/tape", signal).then(readTapeAnswer),
  transcribe: (force = true) =>
    post<unknown>("/api/tape/transcribe", { force }).then(readTranscribeAnswer),
  tapeJob: (signal?: AbortSignal) => get<unknown>("/api/tape/job", signal).then(readJobAnswer),
  cleanTape: () => post<unknown>("/api/tape/clean").then(readTapeAnswer),
  labelSpeaker: (from: string, to: string) =>
    post<unknown>("/api/tape/label", { from, to }).then(readTapeAnswer),
  identifySpeakers: () => post("/api/tape/speakers"),
  diarize: () => post("/api/tape/diarize"),
  repairTape: () => post("/api/tape/repair"),
  stt: (signal?: AbortSignal) => get<unknown>("/api/stt", signal).then(readSttAnswer),
  setStt: (level: string) => post<unknown>("/api/stt", { level }).then(readSttAnswer),

  // Monitors, ops and sessions
  monitors: (signal?: AbortSignal) =>
    get<unknown>("/api/monitors", signal).then(readMonitorsAnswer),
  monitor: (id: Id, action: string) => post(`/api/monitors/${id}`, { action }),
  ops: (signal?: AbortSignal) => get<unknown>("/api/ops", signal).then(readOpsAnswer),
  opsLogs: (n = 160, signal?: AbortSignal) =>
    get<unknown>(`/api/ops/logs?n=${n}`, signal).then(readLogsAnswer),
  opsShell: (id: string) => post<unknown>("/api/ops/shell", { id }).then(readShellAnswer),
  sessions: (signal?: AbortSignal) =>
    get<unknown>("/api/sessions", signal).then(readSessionsAnswer),
  revokeSession: (id: Id) => post("/api/sessions/revoke", { id }),
  revokeOtherSessions: () => post("/api/sessions/revoke-others"),
};

export type OperationTable = typeof table;
type Table = OperationTable;

/**
 * The table with every clip request going through the gate's `share` (a
 * signal handed last is the one the gate may abort) and every hand-over's
 * request through its `over`: no screen reaches the selected clip beside it.
 */
export function throughGate(ops: Table, gate: ClipGate): Table {
  const gated: Record<string, unknown> = { ...ops };
  for (const key of CLIP_REQUESTS) {
    const op = ops[key] as (...args: unknown[]) => Promise<unknown>;
    gated[key] = (...args: unknown[]) => {
      const last = args.at(-1);
      if (last instanceof AbortSignal)
        return gate.share(key, (signal) => op(...args.slice(0, -1), signal), last);
      return gate.share(key, () => op(...args));
    };
  }
  gated.selectClip = (path: string) => gate.over(true, () => ops.selectClip(path));
  gated.uploadClip = (file: File) => gate.over(true, () => ops.uploadClip(file));
  gated.selectAccount = (id: Id) => gate.over(false, () => ops.selectAccount(id));
  gated.logout = () => gate.over(false, () => ops.logout());
  return gated as Table;
}

/** The one line for the host's selected clip, which the whole page shares. */
export const clipGate = createClipGate();

export const api = throughGate(table, clipGate);
