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
    ["a text", "x", []],
    ["[null]", [null], []],
    ["an object", {}, []],
    ["one good among bad", [null, 1, { id: "a", status: 2 }], [{ id: "a", status: "" }]],
  ])("reads accounts that are %s", (_name, accounts, want) => {
    expect(readBootstrap({ ...good, accounts }).accounts).toEqual(want);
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
      { user: null, has_users: false, loopback_user: { display: "" }, gate_required: false },
    ],
  ])("reads %s", (_name, raw, want) => {
    expect(readSession(raw)).toEqual(want);
  });
});
