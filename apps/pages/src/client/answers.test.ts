import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  BACKUP,
  BOOTSTRAP,
  CHAT,
  CLIPS,
  CLOUD,
  COMPOSER,
  CREATED,
  CUES,
  DESK,
  INVITE,
  JOB,
  LOGS,
  MONITORS,
  OPS,
  PROBE,
  PROPOSE,
  SESSION,
  SESSIONS,
  SHELL,
  STT,
  TRANSCRIBE,
  UPDATE,
} from "./answers.fixture";
import { api } from "./operations";

// Every answer a screen reads, as the operation gives it, against a host that
// sends each field of it with each wrong kind in turn: the field comes out
// absent, as if the host had not sent it, so each screen takes its own road
// for a missing field (where it names its record, the record goes; an entry
// the desk cannot do without comes out empty), and everything else of the
// answer comes out as a well-formed answer gives it.

let body: unknown;
beforeEach(() => {
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => new Response(JSON.stringify(body), { status: 200 })),
  );
});
afterEach(() => vi.unstubAllGlobals());

// [operation, its call, a well-formed answer, the fields that name their
// record (a wrong one leaves the record out), fields read only for their
// presence (not looked into), fields always there (a wrong one reads empty)]
type Row = [string, () => Promise<unknown>, object, string[]?, string[]?, string[]?];
const ROWS: Row[] = [
  ["session", () => api.session(), SESSION, [], ["user"]],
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
    [],
    ["user.id", "users", "connections", "presence.people"],
  ],
  ["latestUpdate", () => api.latestUpdate(), UPDATE],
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
  ["propose", () => api.propose("draft", ""), PROPOSE, ["composer.issues[].id"]],
  ["chat", () => api.chat("tighten it", "chat"), CHAT, ["composer.issues[].id"]],
  ["clips", () => api.clips(), { clips: CLIPS }, ["clips[].path"]],
  ["syncClips", () => api.syncClips(), { clips: CLIPS }, ["clips[].path"]],
  [
    "uploadClip",
    () => api.uploadClip(new File(["x"], "a.mp4")),
    { clips: CLIPS, composer: COMPOSER },
    ["clips[].path", "composer.issues[].id"],
  ],
  ["probe", () => api.probe(), PROBE],
  ["stt", () => api.stt(), STT, ["levels[].id"]],
  ["setStt", () => api.setStt("base"), STT, ["levels[].id"]],
  ["transcribe", () => api.transcribe(), TRANSCRIBE],
  ["tapeJob", () => api.tapeJob(), JOB],
  ...(["tape", "cleanTape", "labelSpeaker"] as const).map((key): Row => [
    key,
    () => (key === "labelSpeaker" ? api.labelSpeaker("A", "Ann") : api[key]()),
    { cues: CUES },
    ["cues[].t", "cues[].words[].w", "cues[].words[].t"],
  ]),
  ["monitors", () => api.monitors(), { monitors: MONITORS }, ["monitors[].id"]],
  ["ops", () => api.ops(), OPS, ["jobs[].id"]],
  ["opsLogs", () => api.opsLogs(180), LOGS],
  ["sessions", () => api.sessions(), SESSIONS, ["sessions[].id"]],
  ["opsShell", () => api.opsShell("node-version"), SHELL],
  ["invitePack", () => api.invitePack({ user_id: 7 }), INVITE],
  ["createUser", () => api.createUser({ handle: "jo" }), CREATED],
  ["createBackup", () => api.createBackup(), BACKUP],
  ["saveCloud", () => api.saveCloud({}), CLOUD],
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

describe.each(ROWS)("the answer of %s", (_key, call, good, keys = [], opaque = [], always = []) => {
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
        const empty: unknown[] = [];
        if (!always.includes(patternOf(path))) empty.push(undefined);
        else if (kind === "text" || kind === "id") empty.push("");
        else if (kind === "list") empty.push([]);
        if (kind === "boolean") empty.push(undefined, false, Boolean(sent));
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

// The one reader of the tape's cues, for the three answers that carry them.
describe.each([
  ["tape", () => api.tape()],
  ["cleanTape", () => api.cleanTape()],
  ["labelSpeaker", () => api.labelSpeaker("A", "Ann")],
])("the cues of %s", (_key, call) => {
  it.each<[string, unknown, object]>([
    ["not a list", { cues: 1 }, {}],
    [
      "a cue without a numeric start",
      { cues: [{ id: 1, t: "0" }, null, 7, [{ t: 1 }], { id: 2, t: 1 }] },
      { cues: [{ id: 2, t: 1 }] },
    ],
    [
      "a start that is not a number",
      { cues: [{ t: "NaN" }, { t: null }, { t: 2 }] },
      { cues: [{ t: 2 }] },
    ],
    [
      "a word without w or t",
      {
        cues: [{ t: 0, words: [{ t: 0 }, { w: "a" }, { w: 5, t: 1 }, { w: "b", t: 2, tEnd: 3 }] }],
      },
      { cues: [{ t: 0, words: [{ w: "b", t: 2, tEnd: 3 }] }] },
    ],
    [
      "fields of the wrong kind",
      {
        cues: [{ id: {}, t: 1, tEnd: "2", clock: 3, speaker: ["A"], text: 42, words: "a b" }],
      },
      { cues: [{ t: 1 }] },
    ],
    [
      "a whole cue",
      { cues: [{ id: "c1", t: 1, tEnd: 2, clock: "00:01", speaker: "A", text: "Hi.", words: [] }] },
      { cues: [{ id: "c1", t: 1, tEnd: 2, clock: "00:01", speaker: "A", text: "Hi.", words: [] }] },
    ],
  ])("%s", async (_name, doc, want) => {
    expect(await answer(doc, call)).toStrictEqual(want);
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

  it.each([
    ["null", "null"],
    ["a list", '[{"user":{"id":1}}]'],
    ["a text", '"desk"'],
    ["a number", "5"],
    ["true", "true"],
  ])("fails the bootstrap when it is JSON but %s", async (_name, text) => {
    vi.stubGlobal("fetch", async () => new Response(text, { status: 200 }));
    await expect(api.bootstrap()).rejects.toThrow(
      "The host answered the desk's load with JSON that is not an object.",
    );
  });

  it("still reads as the empty object for an action, and an empty bootstrap body too", async () => {
    vi.stubGlobal(
      "fetch",
      async (path: string) => new Response(path === "/api/bootstrap" ? "" : "OK", { status: 200 }),
    );
    await expect(api.selectAccount(1)).resolves.toEqual({});
    await expect(api.syncClips()).resolves.toEqual({});
    vi.stubGlobal("fetch", async () => new Response("null", { status: 200 }));
    await expect(api.selectAccount(1)).resolves.toEqual({});
    await expect(api.monitors()).resolves.toEqual({});
    vi.stubGlobal(
      "fetch",
      async (path: string) => new Response(path === "/api/bootstrap" ? "" : "OK", { status: 200 }),
    );
    await expect(api.bootstrap()).resolves.toMatchObject({ users: [], connections: [] });
  });
});
