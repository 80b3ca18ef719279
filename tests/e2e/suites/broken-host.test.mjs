// The desk page against a host that answers badly or not at all, in headless
// Chromium against the host double: malformed bootstraps and sessions, ids
// that name members of a plain object, a message role that would pick the
// page's styles, failed and slow draft saves, refused invite copies and a
// refused host stop, and a host that takes every request and answers none.
import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, it } from "node:test";
import demo from "../../desk-host/seeds/demo.mjs";
import { openDesk, until, useDesk } from "../lib/desk.mjs";

// Members whose ids name members of every plain object.
const OBJECT_NAMES = ["__proto__", "constructor", "toString", "hasOwnProperty"];

const desk = useDesk({
  seed: {
    ...demo,
    users: [
      ...demo.users,
      ...OBJECT_NAMES.map((id, i) => ({ id, handle: `m${i}`, display: `Member ${id}` })),
    ],
    settings: { connections: { xai: "connected" } },
  },
});
let opened;
let page;

beforeEach(() => desk.host.reset());
afterEach(async () => {
  await opened?.context.close();
  opened = null;
});

async function open(options) {
  opened = await openDesk(desk, options);
  page = opened.page;
  await page.locator(".draft-pane textarea.body").waitFor();
  return opened;
}

const DESK_OFFLINE = "Desk offline — the studio host is not reachable.";
const draft = () => page.locator(".draft-pane textarea.body");
const button = (name) => page.getByRole("button", { name, exact: true });
const bars = () => page.locator(".workspace > p.issue.bar");
const savedDraft = () =>
  desk.host.state.desk.clips.find((c) => c.path === desk.host.state.desk.selected).draft;
// Sync runs its action and reloads; its button reads "Sync" again when both ended.
async function sync() {
  const reloads = desk.host.callsOf("bootstrap").length;
  await button("Sync").click();
  await until(() => desk.host.callsOf("bootstrap").length > reloads);
  await page.waitForFunction(
    () => document.querySelector(".rail-tools .btn")?.textContent === "Sync",
  );
}
async function topBarWorks() {
  await page.locator("header.topbar nav.topnav").waitFor();
  await button("Setup").click();
  await button("members").click();
  await page.locator(".main .grid .card").first().waitFor();
  await button("Desk").click();
  await draft().waitFor();
}

describe("a malformed bootstrap", () => {
  for (const [name, fields] of [
    ["accounts a text", { accounts: "x" }],
    ["accounts [null]", { accounts: [null] }],
    ["accounts an object", { accounts: {} }],
    ["presence.people an object", { "presence.people": {} }],
    ["presence.people a text", { "presence.people": "ab" }],
    ["user.display an object", { "user.display": {} }],
    ["desk.version a number", { "desk.version": 7 }],
    ["users an object", { users: { id: 1 } }],
    ["clips [null]", { clips: [null, 3] }],
  ]) {
    it(`with ${name} leaves the desk usable until a good one draws it`, async () => {
      await open();
      await page.locator(".account-chip", { hasText: "@DemoDesk" }).waitFor();
      await draft().fill("Crews stay overnight.");
      desk.host.patch("bootstrap", fields, { times: 1 });
      const beats = desk.host.callsOf("presence").length;
      await sync();
      await topBarWorks();
      assert.equal(await draft().inputValue(), "Crews stay overnight.");
      // The heartbeat goes on: each new bootstrap starts its period with a beat.
      await until(() => desk.host.callsOf("presence").length > beats);

      await sync();
      await page.locator(".account-chip", { hasText: "@DemoDesk" }).waitFor();
      assert.equal(await draft().inputValue(), "Crews stay overnight.");
      assert.deepEqual(opened.errors, []);
    });
  }

  it("at the first load of a session of the wrong kind still signs in", async () => {
    desk.host.patch("session", { "loopback_user.display": {}, has_users: "yes" }, { times: 1 });
    opened = await openDesk(desk, { signIn: false });
    page = opened.page;
    await page.getByRole("heading", { name: "Sign in" }).waitFor();
    await page.getByLabel("Handle", { exact: true }).fill("ed");
    await page.getByLabel("Password", { exact: true }).fill("demo-desk");
    await button("Sign in").click();
    await topBarWorks();
    assert.deepEqual(opened.errors, []);
  });
});

describe("members whose ids name object members", () => {
  it("each keeps its own new password and sets it by its id", async () => {
    await open();
    await button("Setup").click();
    await button("members").click();
    for (const id of OBJECT_NAMES) {
      const card = page.locator(".card", { hasText: `Member ${id}` });
      await card.getByLabel("New password").fill(`pw-${id}`);
      await card.getByRole("button", { name: "Set password" }).click();
      await until(() =>
        desk.host.callsOf("POST /api/password").some((c) => JSON.parse(c.body).user_id === id),
      );
      await page.waitForFunction(
        (display) =>
          [...document.querySelectorAll(".card")]
            .find((c) => c.textContent.includes(display))
            ?.querySelector("input[type=password]")?.value === "",
        `Member ${id}`,
      );
    }
    const sent = desk.host.callsOf("POST /api/password").map((c) => JSON.parse(c.body));
    assert.deepEqual(
      sent,
      OBJECT_NAMES.map((id) => ({ user_id: id, password: `pw-${id}` })),
    );
    assert.deepEqual(opened.errors, []);
  });
});

describe("the agent's answer", () => {
  it("cannot choose the page's styles by the role of a message", async () => {
    await open();
    desk.host.patch("chat", {
      "thread.messages": [{ role: "assistant splash", content: "Over every control" }],
    });
    await page.locator("textarea.agent-in").fill("tighten it");
    await button("Send").click();
    const bubble = page.locator(".thread .bubble", { hasText: "Over every control" });
    await bubble.waitFor();
    assert.equal(await bubble.getAttribute("class"), "bubble");
    assert.notEqual(await bubble.evaluate((el) => getComputedStyle(el).position), "fixed");
  });
});

describe("draft saves that fail or take long", () => {
  it("keeps a text whose save failed and says why, across Sync", async () => {
    await open();
    desk.host.fail("saveComposer", { status: 500, error: "disk full", times: 1 });
    await draft().fill("Fire at the harbour.");
    await sync();
    await page.locator(".draft-pane [role=alert]", { hasText: "disk full" }).waitFor();
    assert.equal(await draft().inputValue(), "Fire at the harbour.");
    await sync();
    assert.equal(await draft().inputValue(), "Fire at the harbour.");

    // Typing over it lets the failure go; the next save takes the text.
    await draft().fill("Fire at the harbour. Nobody hurt.");
    await page.locator(".draft-pane [role=alert]").waitFor({ state: "detached" });
    await sync();
    assert.equal(savedDraft(), "Fire at the harbour. Nobody hurt.");
    assert.equal(await draft().inputValue(), "Fire at the harbour. Nobody hurt.");
  });

  it("keeps the text of a save held 1.5 s across Sync", async () => {
    await open();
    desk.host.delay("saveComposer", 1500, { times: 1 });
    await draft().fill("Crews stay overnight.");
    // The reload goes at once and leaves the box to the save on its way.
    await sync();
    assert.equal(await draft().inputValue(), "Crews stay overnight.");
    await until(() => savedDraft() === "Crews stay overnight.");
    assert.equal(await draft().inputValue(), "Crews stay overnight.");
    assert.equal(await page.locator(".draft-pane [role=alert]").count(), 0);
  });
});

describe("refusals shown as refusals", () => {
  for (const [name, op, onCard] of [
    ["Copy invite link", "invitePack", true],
    ["Reset sign-in link", "invitePack", true],
    ["Copy join link & code", "clipboard", false],
  ]) {
    it(`${name} shows the host's error`, async () => {
      await open();
      await button("Setup").click();
      await button("members").click();
      desk.host.fail(op, { status: 409, error: `${op} refused`, times: 1 });
      const scope = onCard ? page.locator(".card", { hasText: "Ann Reyes" }) : page;
      await scope.getByRole("button", { name, exact: true }).click();
      await bars().filter({ hasText: `${op} refused` }).waitFor();
      assert.equal(await page.locator(".grid > p.lede").count(), 0);
    });
  }

  it("Stop reads the host still up as a failed stop", async () => {
    const up = { up: true, port: 7461, pid: 4242, we_started: true, log: "/p/host.log" };
    await open({ bridge: { host_stop: up, host_start: up } });
    await button("Ops").click();
    await button("Stop").click();
    await page.locator(".ops-head .faint", { hasText: "stop failed" }).waitFor();
    assert.deepEqual(opened.calls, [["host_stop", {}]]);
  });
});

describe("a host that takes every request and answers none", () => {
  it("shows the desk offline within two beats, sends one save at a time, and goes on after", async () => {
    const context = await desk.browser.newContext();
    opened = { context, errors: [] };
    const login = await context.request.post(`${desk.host.url}/api/login`, {
      data: { handle: "ed", password: "demo-desk" },
    });
    assert.equal(login.status(), 200);
    page = await context.newPage();
    page.on("pageerror", (err) => opened.errors.push(String(err)));
    await page.clock.install();
    await page.goto(`${desk.host.url}/?from=splash`);
    await draft().waitFor();
    await until(() => desk.host.callsOf("presence").length > 0);

    desk.host.hold();
    for (const text of ["one", "two", "three"]) {
      await draft().fill(text);
      await draft().blur();
    }
    await until(() => desk.host.callsOf("saveComposer").length > 0);
    // The beat due now is taken and held; the one after finds it unanswered.
    await page.clock.fastForward(12_000);
    await page.clock.fastForward(12_000);
    await page.getByText(DESK_OFFLINE).waitFor();

    desk.host.release();
    await until(() => savedDraft() === "three" && desk.host.heldCount() === 0);
    const saves = desk.host.callsOf("saveComposer").map((c) => JSON.parse(c.body).body);
    assert.deepEqual(saves, ["one", "three"]);
    const polls = desk.host.callsOf("clips").length;
    await page.clock.fastForward(12_000);
    await page.getByText(DESK_OFFLINE).waitFor({ state: "detached" });
    await until(() => desk.host.callsOf("clips").length > polls);
    await draft().fill("four");
    await draft().blur();
    await until(() => savedDraft() === "four");
    assert.deepEqual(opened.errors, []);
  });
});
