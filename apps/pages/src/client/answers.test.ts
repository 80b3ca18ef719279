import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "./operations";

// Every answer a screen reads, as the operation gives it, against a host that
// sends each field of it with each wrong kind in turn: the field comes out
// empty or absent (or, where it names its record, the record goes), and
// everything else of the answer comes out as a well-formed answer gives it.

let body: unknown;
beforeEach(() => {
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => new Response(JSON.stringify(body), { status: 200 })),
  );
});
afterEach(() => vi.unstubAllGlobals());

const COMPOSER = {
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
const CLIPS = [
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
const STT = {
  level: "small",
  levels: [
    { id: "small", label: "Better", ready: false, recommended: true },
    { id: "base", label: "Fast", ready: true },
  ],
  download: { status: "running", level: "small", pct: 40, error: "none" },
};
const MONITORS = [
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
const DESK = {
  version: "0.3.0",
  public_desk_url: "https://desk.example",
  lan: true,
  lan_urls: ["http://10.0.0.2:7461", "http://10.0.0.3:7461"],
  desk_url: "http://127.0.0.1:7461",
  download_url: "https://get.example",
};
const CUES = [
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
const BOOTSTRAP = {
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
  ],
  desk: DESK,
};
const OPS = {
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

// [operation, its call, a well-formed answer, the fields that name their
// record (a wrong one leaves the record out), fields read only for their
// presence (not looked into)]
type Row = [string, () => Promise<unknown>, object, string[]?, string[]?];
const ROWS: Row[] = [
  [
    "session",
    () => api.session(),
    { user: { id: 1 }, has_users: true, loopback_user: { display: "Ed" }, gate_required: true },
    [],
    ["user"],
  ],
  [
    "bootstrap",
    () => api.bootstrap(),
    BOOTSTRAP,
    [
      "users[].id",
      "account.id",
      "active_accounts[].id",
      "accounts[].id",
      "composer.issues[].id",
      "clips[].path",
      "stt.levels[].id",
      "monitors[].id",
      "connections[].id",
    ],
  ],
  ["latestUpdate", () => api.latestUpdate(), { version: "0.3.1", notes: "Fixes" }],
  [
    "selectClip",
    () => api.selectClip("clips/a.mp4"),
    { composer: COMPOSER },
    ["composer.issues[].id"],
  ],
  ["applyRevised", () => api.applyRevised(), { composer: COMPOSER }, ["composer.issues[].id"]],
  [
    "applyIssue",
    () => api.applyIssue({ id: "g1" }),
    { composer: COMPOSER },
    ["composer.issues[].id"],
  ],
  [
    "propose",
    () => api.propose("draft", ""),
    { proposals: COMPOSER.proposals, composer: COMPOSER },
    ["composer.issues[].id"],
  ],
  [
    "chat",
    () => api.chat("tighten it", "chat"),
    {
      thread: {
        messages: [
          { role: "user", content: "tighten it" },
          { role: "assistant", content: "Done." },
        ],
      },
      composer: COMPOSER,
    },
    ["composer.issues[].id"],
  ],
  ["clips", () => api.clips(), { clips: CLIPS }, ["clips[].path"]],
  ["syncClips", () => api.syncClips(), { clips: CLIPS }, ["clips[].path"]],
  [
    "uploadClip",
    () => api.uploadClip(new File(["x"], "a.mp4")),
    { clips: CLIPS, composer: COMPOSER },
    ["clips[].path", "composer.issues[].id"],
  ],
  ["probe", () => api.probe(), { duration: 12.5 }],
  ["stt", () => api.stt(), STT, ["levels[].id"]],
  ["setStt", () => api.setStt("base"), STT, ["levels[].id"]],
  ["transcribe", () => api.transcribe(), { status: "error", error: "no audio" }],
  ["tapeJob", () => api.tapeJob(), { status: "running", pct: 40, stage: "audio", error: "none" }],
  ...(["tape", "cleanTape", "labelSpeaker"] as const).map((key): Row => [
    key,
    () => (key === "labelSpeaker" ? api.labelSpeaker("A", "Ann") : api[key]()),
    { cues: CUES },
    ["cues[].t", "cues[].words[].w", "cues[].words[].t"],
  ]),
  ["monitors", () => api.monitors(), { monitors: MONITORS }, ["monitors[].id"]],
  ["ops", () => api.ops(), OPS, ["jobs[].id"]],
  [
    "opsLogs",
    () => api.opsLogs(180),
    {
      logs: [
        { t: "2026-12-15T19:25:01Z", level: "info", msg: "up" },
        { t: "2026-12-15T19:25:02Z", level: "warn", msg: "slow" },
      ],
    },
  ],
  [
    "sessions",
    () => api.sessions(),
    {
      sessions: [
        { id: "s1", display: "Ed", handle: "ed", ip: "127.0.0.1", current: true },
        { id: 2, display: "Jo", handle: "jo", ip: "10.0.0.4", current: false },
      ],
    },
    ["sessions[].id"],
  ],
  ["opsShell", () => api.opsShell("node-version"), { stdout: "v20\n", stderr: "warn\n" }],
  [
    "invitePack",
    () => api.invitePack({ user_id: 7 }),
    { text: "Join: talvern://join", handle: "jo" },
  ],
  ["createUser", () => api.createUser({ handle: "jo" }), { user: { id: 9, handle: "jo" } }],
  ["createBackup", () => api.createBackup(), { backup: { id: "b1", bytes: 4096 } }],
  [
    "saveCloud",
    () => api.saveCloud({}),
    { tests: { neon: { ok: true, error: "" }, r2: { ok: false, error: "denied" } } },
  ],
  ["deskShare", () => api.deskShare({ lan: true }), { desk: DESK }],
];

type Path = (string | number)[];
const WRONG: Record<string, unknown> = {
  null: null,
  number: 42,
  text: "x",
  object: {},
  list: ["x"],
};

const isId = (key: string | number) =>
  key === "id" || (typeof key === "string" && key.endsWith("_id"));
const kindOf = (value: unknown, key: string | number): string =>
  isId(key)
    ? "id"
    : Array.isArray(value)
      ? "list"
      : value === null
        ? "null"
        : typeof value === "string"
          ? "text"
          : typeof value;
// The kinds a field of each kind may well have; every other one is wrong.
const RIGHT: Record<string, string[]> = {
  id: ["text", "number"],
  list: ["list"],
  text: ["text"],
  number: ["number"],
  boolean: [],
  object: ["object"],
};
const patternOf = (path: Path) =>
  path.map((p, i) => (typeof p === "number" ? "[]" : (i > 0 ? "." : "") + p)).join("");

// Every field of the answer and the first entry of every list, each with its path.
function* fields(value: unknown, opaque: string[], at: Path = []): Generator<[Path, unknown]> {
  if (at.length > 0) yield [at, value];
  if (opaque.includes(patternOf(at))) return;
  if (Array.isArray(value)) {
    if (value.length > 0) yield* fields(value[0], opaque, [...at, 0]);
  } else if (value !== null && typeof value === "object") {
    for (const [key, inner] of Object.entries(value)) yield* fields(inner, opaque, [...at, key]);
  }
}

// Through JSON, as the host sends it: no two places share one object.
const copy = <T>(value: T): T => (value === undefined ? value : JSON.parse(JSON.stringify(value)));
function at(doc: unknown, path: Path): any {
  return path.reduce<any>((inner, key) => (inner == null ? undefined : inner[key]), doc);
}
function withField(doc: object, path: Path, value: unknown): object {
  const out: any = copy(doc);
  at(out, path.slice(0, -1))[path[path.length - 1]] = value;
  return out;
}
function without(doc: unknown, path: Path): unknown {
  const out: any = copy(doc);
  const parent = at(out, path.slice(0, -1));
  const key = path[path.length - 1];
  if (Array.isArray(parent)) parent.splice(key as number, 1);
  else if (parent && typeof parent === "object") delete parent[key];
  return out;
}

async function answer(doc: unknown, call: () => Promise<unknown>) {
  body = doc;
  return call();
}

describe.each(ROWS)("the answer of %s", (_key, call, good, keys = [], opaque = []) => {
  it("keeps every field a screen reads of a well-formed answer", async () => {
    expect(await answer(good, call)).toStrictEqual(good);
  });

  it("reads every field of each wrong kind and uses the rest", async () => {
    const want = await answer(good, call);
    let cases = 0;
    for (const [path, value] of fields(good, opaque)) {
      const key = path[path.length - 1];
      const entry = typeof key === "number";
      const kind = kindOf(value, entry ? "" : key);
      for (const [wrong, sent] of Object.entries(WRONG)) {
        if (RIGHT[kind]?.includes(wrong)) continue;
        const what = `${patternOf(path)} ${wrong}`;
        const got = await answer(withField(good, path, sent), call);
        cases += 1;
        // An entry of a list that is not one, or a record whose name is wrong, is left out.
        if (entry || keys.includes(patternOf(path))) {
          const record = entry ? path : path.slice(0, -1);
          expect(got, what).toStrictEqual(without(want, record));
          continue;
        }
        const read = at(got, path);
        const empty: unknown[] = [undefined];
        if (kind === "text" || kind === "id") empty.push("");
        if (kind === "list") empty.push([]);
        if (kind === "boolean") empty.push(false, Boolean(sent));
        if (kind === "object") {
          empty.push(null, at(await answer(withField(good, path, {}), call), path));
        }
        expect(empty, what).toContainEqual(read);
        expect(without(got, path), what).toStrictEqual(without(want, path));
      }
    }
    expect(cases).toBeGreaterThan(0);
  });
});

describe("a non-JSON body", () => {
  it.each([
    ["an HTML page", "<!doctype html><p>Sign in to the Wi-Fi</p>"],
    ["plain text", "OK"],
  ])("fails the bootstrap when it is %s", async (_name, text) => {
    vi.stubGlobal("fetch", async () => new Response(text, { status: 200 }));
    await expect(api.bootstrap()).rejects.toThrow(
      "The host answered the desk's load with something that is not JSON.",
    );
  });

  it("still reads as the empty object for an action, and an empty bootstrap body too", async () => {
    vi.stubGlobal(
      "fetch",
      async (path: string) => new Response(path === "/api/bootstrap" ? "" : "OK", { status: 200 }),
    );
    await expect(api.selectAccount(1)).resolves.toEqual({});
    await expect(api.syncClips()).resolves.toEqual({});
    await expect(api.bootstrap()).resolves.toMatchObject({ users: [], connections: [] });
  });
});
