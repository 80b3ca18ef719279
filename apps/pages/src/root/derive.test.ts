import { describe, expect, it } from "vitest";
import {
  accountChoice,
  accountLabel,
  activeAccounts,
  cameFromSplash,
  composingGate,
  currentAccount,
  draftLockNotice,
  peoplePresent,
  presenceFields,
  selectedAccountId,
  sessionSummary,
  tapeJobNotice,
  trackLabel,
  trackRunning,
  userChipText,
  userChipTitle,
} from "./derive";
import type { Bootstrap } from "../api";

const boot = (extra: Partial<Bootstrap> = {}): Bootstrap => ({
  user: { id: "u1", display: "Ann" },
  users: [],
  connections: [],
  gates: { propose: "open" },
  composer: {},
  ...extra,
});

describe("values derived from the bootstrap", () => {
  it("takes the account in use, else the first active one", () => {
    const a = { id: "a", handle: "alpha" };
    const b = { id: "b", handle: "beta" };
    expect(currentAccount(boot({ account: a, active_accounts: [b] }))).toBe(a);
    expect(currentAccount(boot({ active_accounts: [b, a] }))).toBe(b);
    expect(currentAccount(boot({ active_accounts: [] }))).toBeNull();
  });

  it.each([
    ["open", "open"],
    ["", "needs xAI connection"],
    [undefined, "needs xAI connection"],
    ["no key", "no key"],
  ])("composing gate %j gives %j", (propose, gate) => {
    expect(composingGate(boot({ gates: { propose } }))).toBe(gate);
  });

  it("lists the people present by display, else handle, dropping empty ones", () => {
    const people = [{ display: "Ann" }, { handle: "bo" }, { display: "", handle: "" }, {}];
    expect(peoplePresent(boot({ presence: { people } }))).toEqual(["Ann", "bo"]);
    expect(peoplePresent(boot())).toEqual([]);
  });

  it("keeps the active accounts in the host's order", () => {
    const accounts = [
      { id: "1", status: "inactive" },
      { id: "2", status: "active" },
      { id: "3", status: "paused" },
      { id: "4", status: "active" },
    ];
    expect(activeAccounts(boot({ accounts })).map((a) => a.id)).toEqual(["2", "4"]);
  });

  it("labels the account chip and its choices", () => {
    expect(accountLabel({ id: "1", handle: "desk" })).toBe("@desk");
    expect(accountLabel(null)).toBe("@account");
    expect(accountChoice({ id: "1", handle: "", name: "Named" })).toBe("@Named");
    expect(selectedAccountId(boot({ workspace: { active_account_id: "w" } }), { id: "c" })).toBe(
      "w",
    );
    expect(selectedAccountId(boot(), { id: "c" })).toBe("c");
    expect(selectedAccountId(boot(), null)).toBe("");
  });

  it.each([
    ["two people, even while busy", ["Ann", "Bo"], "sync", "open", "Ann · Bo"],
    ["one person and a busy label", ["Ann"], "grammar", "open", "grammar"],
    ["the gate open", ["Ann"], null, "open", "Ann"],
    ["the gate shut", ["Ann"], null, "no key", "Grok off"],
    ["nobody and the gate shut", [], null, "needs xAI connection", "Grok off"],
  ])("user chip with %s", (_name, people, busy, gate, text) => {
    expect(userChipText(people, busy, gate, "Ann")).toBe(text);
  });

  it.each([
    ["the people joined by commas, when it shows them", ["Ann", "Bo"], "Ann · Bo", "Ann, Bo"],
    ["its whole text, when it shows one name", ["Ann"], "Ann", "Ann"],
    ["the one person present, while it shows what runs", ["Ann"], "sync", "Ann"],
    ["the one person present, while Grok is off", ["Ann"], "Grok off", "Ann"],
    ["its whole text, when nobody is present and it shows what runs", [], "sync", "sync"],
    ["its whole text, when nobody is present and Grok is off", [], "Grok off", "Grok off"],
  ])("titles the user chip with %s", (_name, people, text, title) => {
    expect(userChipTitle(people, text)).toBe(title);
  });

  it.each([
    [null, false, ""],
    ["", false, ""],
    ["select", false, "select"],
    ["sync", false, "sync"],
    ["upload", false, "upload"],
    ["out", false, "out"],
    ["account", false, "account"],
    ["send", false, "send"],
    ["propose", true, "Composing"],
    ["grammar", true, "Grammar"],
    ["transcribe", true, "transcribe"],
  ])("busy %j: track running %j, label %j", (busy, running, label) => {
    expect(trackRunning(busy)).toBe(running);
    expect(trackLabel(busy)).toBe(label);
  });

  it("sends the clip's source, else its media, else no clip key", () => {
    expect(
      presenceFields("ops", boot({ composer: { source_path: "s.mp4", media_path: "m.mp4" } })),
    ).toEqual({
      tab: "ops",
      clip: "s.mp4",
    });
    expect(
      presenceFields("desk", boot({ composer: { source_path: "", media_path: "m.mp4" } })),
    ).toEqual({
      tab: "desk",
      clip: "m.mp4",
    });
    expect(presenceFields("desk", boot())).toEqual({ tab: "desk" });
  });

  it("shows another member's draft lock and transcription, never my own", () => {
    const lock = (user_id: string) =>
      boot({ presence: { composer_lock: { user_id, display: "", handle: "bo" } } });
    expect(draftLockNotice(lock("u2"))).toBe("bo has the draft. Saving may wait or overwrite.");
    expect(draftLockNotice(lock("u1"))).toBeNull();
    const job = (status: string, user_id: string) =>
      boot({ presence: { tape_job: { status, user_id, display: "Bo" } } });
    expect(tapeJobNotice(job("running", "u2"))).toBe(
      "Bo is transcribing. Wait until that job finishes.",
    );
    expect(tapeJobNotice(job("running", "u1"))).toBeNull();
    expect(tapeJobNotice(job("running", ""))).toBeNull();
    expect(tapeJobNotice(job("ready", "u2"))).toBeNull();
  });

  it("sums up the session", () => {
    expect(sessionSummary({})).toEqual({
      hasUsers: false,
      loopbackUser: null,
      gateRequired: false,
    });
    expect(
      sessionSummary({
        has_users: true,
        loopback_user: { display: "Studio" },
        gate_required: true,
      }),
    ).toEqual({
      hasUsers: true,
      loopbackUser: { display: "Studio" },
      gateRequired: true,
    });
  });

  it.each([
    ["?from=splash", true],
    ["?handle=ann&from=splash", true],
    ["?from=Splash", false],
    ["?from=", false],
    ["", false],
    [undefined, false],
  ])("address %j came from splash: %j", (search, expected) => {
    expect(cameFromSplash(search)).toBe(expected);
  });
});
