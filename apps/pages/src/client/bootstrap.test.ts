import { describe, expect, it } from "vitest";
import {
  activeAccounts,
  currentAccount,
  draftLockNotice,
  peoplePresent,
  presenceFields,
  selectedAccountId,
  tapeJobNotice,
  userChipText,
} from "../root/derive";
import { updateNotice } from "../root/version";
import { readBootstrap, readSession } from "./bootstrap";

const good = {
  theme: "paper",
  user: { id: "u1", display: "Ed" },
  users: [{ id: "u1", handle: "ed", display: "Ed", role: "app-admin" }],
  accounts: [{ id: 1, handle: "desk", status: "active" }],
  active_accounts: [{ id: 1, handle: "desk", status: "active" }],
  workspace: { name: "Night", active_account_id: 1 },
  can: { members: true },
  gates: { propose: "open" },
  presence: { people: [{ display: "Ed" }], composer_lock: null, tape_job: null },
  composer: { body: "draft", issues: [{ id: "g1", from: "a", to: "b", extra: 1 }] },
  clips: [{ path: "clips/a.mp4", label: "A" }],
  connections: [{ id: "xai", status: "connected" }],
  desk: { version: "0.3.0", lan_urls: ["http://10.0.0.2:7461"] },
};

// One malformed field each, as a broken host might send it.
const MALFORMED: [string, unknown][] = [
  ["not an object", "x"],
  ["a list", [good]],
  ["accounts a text", { ...good, accounts: "x" }],
  ["accounts [null]", { ...good, accounts: [null] }],
  ["accounts an object", { ...good, accounts: {} }],
  ["accounts without ids", { ...good, accounts: [{ handle: "x" }, { id: {} }] }],
  ["active_accounts a number", { ...good, active_accounts: 3 }],
  ["presence.people an object", { ...good, presence: { people: {} } }],
  ["presence.people a text", { ...good, presence: { people: "ab" } }],
  ["presence a text", { ...good, presence: "here" }],
  ["user.display an object", { ...good, user: { id: "u1", display: {} } }],
  ["no user", { ...good, user: null }],
  ["users a text", { ...good, users: "ed" }],
  ["desk.version a number", { ...good, desk: { version: 7 } }],
  ["theme a number", { ...good, theme: 7 }],
  ["gates a list", { ...good, gates: ["open"] }],
  ["composer a text", { ...good, composer: "draft" }],
  ["composer.body a number", { ...good, composer: { body: 5 } }],
  ["composer.issues an object", { ...good, composer: { issues: { id: 1 } } }],
  ["clips with a number path", { ...good, clips: [{ path: 3 }, null] }],
  ["connections missing", { ...good, connections: undefined }],
  ["a lock with an object id", { ...good, presence: { composer_lock: { user_id: {} } } }],
  ["workspace a number", { ...good, workspace: 1 }],
  ["can a text", { ...good, can: "all" }],
];

describe("readBootstrap", () => {
  it("keeps a well-formed bootstrap as it came, save for fields the desk does not read", () => {
    const read = readBootstrap(good);
    expect(read.user).toEqual(good.user);
    expect(read.accounts).toEqual(good.accounts);
    expect(read.composer).toEqual(good.composer);
    expect(read.desk).toEqual(good.desk);
    expect(read.can).toEqual({
      accounts: false,
      members: true,
      connections: false,
      app: false,
      monitors: false,
      ops: false,
    });
  });

  it.each(MALFORMED)("reads a bootstrap with %s into one the desk can draw", (_name, raw) => {
    const boot = readBootstrap(raw);
    expect(Array.isArray(boot.users)).toBe(true);
    expect(Array.isArray(boot.connections)).toBe(true);
    expect(typeof boot.composer).toBe("object");
    for (const list of [boot.accounts, boot.active_accounts, boot.clips, boot.presence?.people]) {
      expect(list === undefined || Array.isArray(list)).toBe(true);
      for (const entry of list ?? []) expect(typeof entry).toBe("object");
    }
    // What the root derives from it on every drawing.
    const people = peoplePresent(boot);
    const current = currentAccount(boot);
    expect(people.every((p) => typeof p === "string")).toBe(true);
    expect(typeof userChipText(people, null, "open", boot.user.display)).toBe("string");
    expect(typeof selectedAccountId(boot, current)).toBe("string");
    activeAccounts(boot);
    draftLockNotice(boot);
    tapeJobNotice(boot);
    presenceFields("desk", boot);
    expect(typeof (boot.composer.body ?? "")).toBe("string");
    expect(updateNotice(boot.desk?.version, { version: "0.3.1" })?.current).toMatch(/^0\.3\./);
  });

  it.each([
    ["a text", "x", undefined],
    ["[null]", [null], []],
    ["an object", {}, undefined],
    ["one good among bad", [null, 1, { id: "a", status: 2 }], [{ id: "a" }]],
  ])("reads accounts that are %s", (_name, accounts, want) => {
    expect(readBootstrap({ ...good, accounts }).accounts).toEqual(want);
  });
});

// Every field the desk reads, each of the right kind: read, it comes back as it was.
const whole = {
  theme: "night",
  user: { id: 7, display: "Ed" },
  users: [{ id: 7, handle: "ed", display: "Ed", role: "app-admin" }],
  workspace: { name: "Night", active_account_id: "a1" },
  account: { id: "a1", handle: "desk", name: "Desk", status: "active" },
  active_accounts: [{ id: "a1", handle: "desk", name: "Desk", status: "active" }],
  accounts: [{ id: "a2", handle: "old", name: "Old", status: "paused" }],
  gates: { propose: "open" },
  presence: {
    people: [{ display: "Ed", handle: "ed" }],
    composer_lock: { user_id: 8, display: "Jo", handle: "jo" },
    tape_job: { status: "running", user_id: 8, display: "Jo" },
  },
  composer: {
    body: "draft",
    media_path: "clips/a.mp4",
    source_path: "src/a.mov",
    transcript_path: "tapes/a.json",
    transcript_id: "t1",
    proposals: [{ id: "p1", label: "Short", body: "text" }],
    revised: "better",
    issues: [{ id: "g1", from: "a", to: "b", reason: "typo", extra: 1 }],
  },
  clips: [
    {
      path: "clips/a.mp4",
      label: "A",
      kind: "dvr",
      date: "today",
      has_tape: true,
      has_draft: false,
      selected: true,
    },
  ],
  tape_on_file: true,
  stt: {
    level: "small",
    levels: [{ id: "small", label: "Better", ready: false, recommended: true }],
    download: { status: "running", level: "small", pct: 40, error: "" },
  },
  monitors: [
    {
      id: "m1",
      label: "Clips",
      phase: "setup",
      enabled: true,
      running: false,
      last_error: "",
      last_result: { clips: 3 },
      last_run: "2026-01-01T00:00:00Z",
    },
  ],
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
  ],
  desk: {
    version: "0.3.0",
    public_desk_url: "https://desk.example",
    lan: true,
    lan_urls: ["http://10.0.0.2:7461"],
    desk_url: "http://127.0.0.1:7461",
    download_url: "https://get.example",
  },
};

describe("readBootstrap, field by field", () => {
  it("gives back every field of a well-formed bootstrap", () => {
    const { can, ...rest } = readBootstrap(whole);
    expect(rest).toStrictEqual(whole);
    expect(can).toBeUndefined();
  });

  // A list entry without what names it is left out; the good one stays.
  it.each<
    [string, (extra: unknown) => object, (boot: ReturnType<typeof readBootstrap>) => unknown]
  >([
    ["users", (x) => ({ users: [x, { id: 1 }] }), (b) => b.users],
    ["accounts", (x) => ({ accounts: [x, { id: 1 }] }), (b) => b.accounts],
    ["active accounts", (x) => ({ active_accounts: [x, { id: 1 }] }), (b) => b.active_accounts],
    ["connections", (x) => ({ connections: [x, { id: 1 }] }), (b) => b.connections],
    ["monitors", (x) => ({ monitors: [x, { id: 1 }] }), (b) => b.monitors],
    ["issues", (x) => ({ composer: { issues: [x, { id: 1 }] } }), (b) => b.composer.issues],
  ])("drops %s without a usable id", (_name, build, pick) => {
    for (const bad of [{}, { id: {} }, { id: NaN }, { id: null }])
      expect(pick(readBootstrap(build(bad)))).toStrictEqual([{ id: 1 }]);
  });

  it.each<[string, object, (boot: ReturnType<typeof readBootstrap>) => unknown, unknown]>([
    [
      "clips without a text path",
      { clips: [{ path: 3 }, { path: "a" }] },
      (b) => b.clips,
      [{ path: "a" }],
    ],
    [
      "levels without a text id",
      { stt: { levels: [{ id: 1 }, { id: "base" }] } },
      (b) => b.stt?.levels,
      [{ id: "base" }],
    ],
    [
      "addresses that are not texts",
      { desk: { lan_urls: ["a", 3, null] } },
      (b) => b.desk?.lan_urls,
      ["a"],
    ],
    [
      "addresses that are not a list",
      { desk: { lan_urls: "a" } },
      (b) => b.desk?.lan_urls,
      undefined,
    ],
    ["no addresses", { desk: {} }, (b) => b.desk, {}],
    ["a user without an id", { user: { display: "Ed" } }, (b) => b.user, { id: "", display: "Ed" }],
    [
      "texts and flags of the wrong kind",
      { users: [{ id: 1, handle: 2, display: null, role: true }], tape_on_file: "yes" },
      (b) => [b.users, b.tape_on_file],
      [[{ id: 1 }], undefined],
    ],
    [
      "a presence without lock or job",
      { presence: { people: [{ handle: "ed" }, "x"] } },
      (b) => b.presence,
      { people: [{ handle: "ed" }], composer_lock: null, tape_job: null },
    ],
  ])("reads %s", (_name, raw, pick, want) => {
    expect(pick(readBootstrap(raw))).toStrictEqual(want);
  });
});

describe("readSession", () => {
  it.each<[string, unknown, object]>([
    [
      "a good answer",
      { user: { id: 1 }, has_users: true, loopback_user: { display: "Ed" } },
      { user: { id: 1 }, has_users: true, loopback_user: { display: "Ed" }, gate_required: false },
    ],
    [
      "not an object",
      "x",
      { user: null, has_users: false, loopback_user: null, gate_required: false },
    ],
    [
      "a user that is a text",
      { user: "ed", has_users: 1 },
      { user: null, has_users: true, loopback_user: null, gate_required: false },
    ],
    [
      "a loopback user of the wrong kind",
      { loopback_user: { display: 7 } },
      { user: null, has_users: false, loopback_user: {}, gate_required: false },
    ],
  ])("reads %s", (_name, raw, want) => {
    expect(readSession(raw)).toEqual(want);
  });
});
