// Well-formed answers of every operation whose answer a screen reads, each
// field the screens read filled in and every list with two entries: the
// tests send them as they are, and field by field of every wrong kind.

export const COMPOSER = {
  body: "draft",
  media_path: "clips/a.mp4",
  source_path: "src/a.mov",
  transcript_path: "tapes/a.json",
  transcript_id: "t1",
  proposals: [
    { id: "p1", label: "Short", body: "one" },
    { id: 2, label: "Long", body: "two" },
  ],
  revised: "better",
  issues: [
    { id: "g1", from: "a", to: "b", reason: "typo" },
    { id: 2, from: "c", to: "d", reason: "case" },
  ],
};
export const CLIPS = [
  {
    path: "clips/a.mp4",
    label: "A",
    kind: "dvr",
    date: "today",
    has_tape: true,
    has_draft: false,
    selected: true,
  },
  { path: "clips/b.mp4", label: "B" },
];
export const STT = {
  level: "small",
  levels: [
    { id: "small", label: "Better", ready: false, recommended: true },
    { id: "base", label: "Fast", ready: true },
  ],
  download: { status: "running", level: "small", pct: 40, error: "none" },
};
export const MONITORS = [
  {
    id: "m1",
    label: "Clips",
    phase: "setup",
    enabled: true,
    running: false,
    last_error: "feed 503",
    last_result: { clips: 3 },
    last_run: "2026-01-01T00:00:00Z",
  },
  { id: 2, label: "Wire" },
];
export const DESK = {
  version: "0.3.0",
  public_desk_url: "https://desk.example",
  lan: true,
  lan_urls: ["http://10.0.0.2:7461", "http://10.0.0.3:7461"],
  desk_url: "http://127.0.0.1:7461",
  download_url: "https://get.example",
};
export const CUES = [
  {
    id: "c1",
    t: 1,
    tEnd: 2,
    clock: "00:01",
    speaker: "A",
    text: "Hi there.",
    words: [
      { w: "Hi", t: 1, tEnd: 1.4 },
      { w: "there.", t: 1.5, tEnd: 2 },
    ],
  },
  { id: 2, t: 3, text: "Next." },
];
export const BOOTSTRAP = {
  theme: "paper",
  user: { id: 7, display: "Ed" },
  users: [
    { id: 7, handle: "ed", display: "Ed", role: "app-admin" },
    { id: "u2", handle: "jo", display: "Jo", role: "editor" },
  ],
  workspace: { name: "Night", active_account_id: "a1" },
  account: { id: "a1", handle: "desk", name: "Desk", status: "active" },
  active_accounts: [
    { id: "a1", handle: "desk", name: "Desk", status: "active" },
    { id: 3, handle: "wire", name: "Wire", status: "active" },
  ],
  accounts: [
    { id: "a2", handle: "old", name: "Old", status: "paused" },
    { id: 4, handle: "new", name: "New", status: "active" },
  ],
  can: { accounts: true, members: true, connections: true, app: true, monitors: true, ops: true },
  gates: { propose: "open" },
  presence: {
    people: [
      { display: "Ed", handle: "ed" },
      { display: "Jo", handle: "jo" },
    ],
    composer_lock: { user_id: 8, display: "Jo", handle: "jo" },
    tape_job: { status: "running", user_id: "u2", display: "Jo" },
  },
  composer: COMPOSER,
  clips: CLIPS,
  tape_on_file: true,
  stt: STT,
  monitors: MONITORS,
  connections: [
    {
      id: "xai",
      label: "xAI",
      status: "connected",
      phase: "ready",
      detail: "ok",
      use: "compose",
      custom: false,
    },
    { id: 5, label: "Folder", custom: true },
    { id: "neon", label: "Neon", status: "needs-auth" },
  ],
  desk: DESK,
};
export const OPS = {
  host: { pid: 4242, bind: "127.0.0.1:7461", uptime_s: 90 },
  tools: {
    node: { version: "v20.1.0" },
    ffmpeg: { ok: true, version: "6.0" },
    whisper: { ok: false },
    ready: true,
  },
  library: { clips: 3, grabien: 1, tapes: 2, words: 4, cuts: 5, tape_bytes: 2048 },
  stt: {
    level: "base",
    levels: [{ ready: true }, { ready: false }],
    download: { status: "running", pct: 40 },
  },
  jobs: [
    { id: "j1", level: "base", status: "done" },
    { id: 2, level: "small", status: "running" },
  ],
  shells: ["node-version", "disk-var"],
  folders: ["var", "logs"],
};

export const SESSION = {
  user: { id: 1 },
  has_users: true,
  loopback_user: { display: "Ed" },
  gate_required: true,
};
export const UPDATE = { version: "0.3.1", notes: "Fixes" };
export const PROPOSE = { proposals: COMPOSER.proposals, composer: COMPOSER };
export const CHAT = {
  thread: {
    messages: [
      { role: "user", content: "tighten it" },
      { role: "assistant", content: "Done." },
    ],
  },
  composer: COMPOSER,
};
export const PROBE = { duration: 12.5 };
export const TRANSCRIBE = { status: "error", error: "no audio" };
export const JOB = { status: "running", pct: 40, stage: "audio", error: "none" };
export const LOGS = {
  logs: [
    { t: "2026-12-15T19:25:01Z", level: "info", msg: "up" },
    { t: "2026-12-15T19:25:02Z", level: "warn", msg: "slow" },
  ],
};
export const SESSIONS = {
  sessions: [
    { id: "s1", display: "Ed", handle: "ed", ip: "127.0.0.1", current: true },
    { id: 2, display: "Jo", handle: "jo", ip: "10.0.0.4", current: false },
  ],
};
export const SHELL = { stdout: "v20\n", stderr: "warn\n" };
export const INVITE = { text: "Join: talvern://join", handle: "jo" };
export const CREATED = { user: { id: 9, handle: "jo" } };
export const BACKUP = { backup: { id: "b1", bytes: 4096 } };
export const CLOUD = {
  tests: { neon: { ok: true, error: "" }, r2: { ok: false, error: "denied" } },
};

/** The answer of each request path whose answer a screen reads. */
export const ANSWERS: Record<string, object> = {
  "/api/session": SESSION,
  "/api/bootstrap": BOOTSTRAP,
  "/api/update/latest": UPDATE,
  "/api/clips/select": { composer: COMPOSER },
  "/api/composer/apply-revised": { composer: COMPOSER },
  "/api/composer/apply-issue": { composer: COMPOSER },
  "/api/composer/propose": PROPOSE,
  "/api/agent/chat": CHAT,
  "/api/clips": { clips: CLIPS },
  "/api/clips/sync": { clips: CLIPS },
  "/api/clips/upload": { clips: CLIPS, composer: COMPOSER },
  "/api/composer/probe": PROBE,
  "/api/stt": STT,
  "/api/tape/transcribe": TRANSCRIBE,
  "/api/tape/job": JOB,
  "/api/tape": { cues: CUES },
  "/api/tape/clean": { cues: CUES },
  "/api/tape/label": { cues: CUES },
  "/api/monitors": { monitors: MONITORS },
  "/api/ops": OPS,
  "/api/ops/logs": LOGS,
  "/api/sessions": SESSIONS,
  "/api/ops/shell": SHELL,
  "/api/invite": INVITE,
  "/api/users": CREATED,
  "/api/backup": BACKUP,
  "/api/settings/cloud": CLOUD,
  "/api/desk/share": { desk: DESK },
};
