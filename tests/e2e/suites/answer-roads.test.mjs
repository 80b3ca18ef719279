// What each screen does with an answer whose field is missing or of the wrong
// kind, in headless Chromium against the host double: the monitor list and
// the drawn tape stay as they were, the clip rail empties, the Shells picker
// and the STT picker fall back to their fixed lists, Compose takes the
// composer's proposals. Beside them a bootstrap that is JSON but not an
// object, and answers that come through a redirect.
import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, it } from "node:test";
import demo from "../../desk-host/seeds/demo.mjs";
import { openDesk, until, useDesk } from "../lib/desk.mjs";

const desk = useDesk({ seed: { ...demo, settings: { connections: { xai: "connected" } } } });
let opened;
let page;

beforeEach(() => desk.host.reset());
afterEach(async () => {
  desk.host.release();
  const errors = opened?.errors ?? [];
  await opened?.context.close();
  opened = null;
  assert.deepEqual(errors, []);
});

async function open() {
  opened = await openDesk(desk);
  page = opened.page;
  await page.locator(".draft-pane textarea.body").waitFor();
}

const draft = () => page.locator(".draft-pane textarea.body");
const button = (name) => page.getByRole("button", { name, exact: true });
const tab = (name) => page.locator(".topnav button", { hasText: name }).click();
const bars = () => page.locator(".workspace > p.issue.bar").allTextContents();
const savedDraft = () =>
  desk.host.state.desk.clips.find((c) => c.path === desk.host.state.desk.selected).draft;

// The wrong kinds a list field may come as, and a field left out (`undefined`).
const NOT_A_LIST = [
  ["a text", "x"],
  ["an object", {}],
  ["a number", 5],
  ["true", true],
  ["null", null],
  ["left out", undefined],
];

// Answers the next request of `op` once with `field` set to `value` (left out
// when undefined), then holds the request after it. Once that one is held,
// the page has taken the odd answer and drawn what it does with it.
async function oddAnswerTaken(op, field, value) {
  const asked = desk.host.callsOf(op).length;
  if (value === undefined) {
    desk.host.raw(op, { type: "application/json", text: "{}", times: 1 });
  } else {
    desk.host.patch(op, { [field]: value }, { times: 1 });
  }
  await until(() => desk.host.callsOf(op).slice(asked).some((c) => c.answered), {
    what: `the odd answer of ${op}`,
  });
  desk.host.hold({ op, times: 1 });
  await until(() => desk.host.heldCount() === 1, { what: `the next request of ${op}` });
}

describe("an answer without a monitors list", () => {
  for (const [name, value] of NOT_A_LIST) {
    it(`(monitors ${name}) changes nothing`, async () => {
      await open();
      await tab("Monitors");
      const rows = page.locator(".mon-row strong");
      await rows.first().waitFor();
      const before = await rows.allTextContents();
      await oddAnswerTaken("monitors", "monitors", value);
      assert.deepEqual(await rows.allTextContents(), before);
      desk.host.release();
    });
  }

  it("is not an empty list, which empties the tab", async () => {
    await open();
    await tab("Monitors");
    await page.locator(".mon-row").first().waitFor();
    desk.host.patch("monitors", { monitors: [] }, { times: 1 });
    await page.locator(".mon-row").first().waitFor({ state: "detached" });
    // The next answer brings the rows back.
    await page.locator(".mon-row").first().waitFor();
  });
});

describe("a tape answer without a cues list", () => {
  for (const [name, value] of [...NOT_A_LIST, ["an empty list", []]]) {
    it(`(cues ${name}) leaves the drawn tape`, async () => {
      await open();
      const turns = page.locator(".tx-doc .tx-turn");
      await turns.first().waitFor();
      const before = await page.locator(".tx-doc").textContent();
      await oddAnswerTaken("tape", "cues", value);
      assert.equal(await page.locator(".tx-doc").textContent(), before);
      desk.host.release();
    });
  }
});

describe("a clips answer without a clips list", () => {
  for (const [name, value] of NOT_A_LIST) {
    it(`(clips ${name}) empties the rail until a list comes`, async () => {
      await open();
      await page.locator(".rail .clip").first().waitFor();
      if (value === undefined) {
        desk.host.raw("clips", { type: "application/json", text: "{}", times: 1 });
      } else {
        desk.host.patch("clips", { clips: value }, { times: 1 });
      }
      await page.getByText("No clips yet").waitFor();
      await page.locator(".rail .clip").first().waitFor();
    });
  }
});

describe("an ops answer without a shells list", () => {
  it("offers the five fixed probes; a listed probe only its own", async () => {
    await open();
    await tab("Ops");
    const probes = () => page.locator(".card", { hasText: "Shells" }).locator("option").allTextContents();
    desk.host.patch("ops", { shells: ["disk-var"] });
    await until(async () => (await probes()).join() === "disk-var", { what: "the listed probe" });
    for (const value of ["x", {}, 5, null]) {
      desk.host.patch("ops", { shells: value });
      await until(
        async () =>
          (await probes()).join() === "ffmpeg-version,node-version,disk-var,stt-cache,host-pid",
        { what: `the fixed probes for shells ${JSON.stringify(value)}` },
      );
      desk.host.patch("ops", { shells: ["disk-var"] });
      await until(async () => (await probes()).join() === "disk-var", { what: "the listed probe" });
    }
  });
});

describe("a speech-to-text answer without a levels list", () => {
  it("offers the fixed levels", async () => {
    await open();
    const levels = () => page.locator(".stt-pick option").allTextContents();
    desk.host.patch("stt", { levels: [{ id: "base", label: "Only" }] });
    await until(async () => (await levels()).join() === "Only · get", { what: "the host's level" });
    desk.host.patch("stt", { levels: "x" });
    await until(
      async () => (await levels()).join() === "Fast,Better · get,Strong · rec · get,Best · get",
      { what: "the fixed levels" },
    );
  });
});

describe("a Compose answer whose proposals are not a list", () => {
  for (const [name, value] of NOT_A_LIST) {
    it(`(proposals ${name}) shows the composer's proposals`, async () => {
      await open();
      await draft().fill("Fire at the harbour. Nobody was hurt.");
      const kept = [{ id: "c1", label: "Kept", body: "From the composer." }];
      if (value === undefined) {
        const text = JSON.stringify({ composer: { proposals: kept } });
        desk.host.raw("propose", { type: "application/json", text, times: 1 });
      } else {
        desk.host.patch("propose", { proposals: value, "composer.proposals": kept }, { times: 1 });
      }
      // The reload after Compose brings the host's own list; held, the answer's shows.
      desk.host.hold({ op: "bootstrap", times: 1 });
      await button("Compose").click();
      await until(() => desk.host.heldCount() === 1, { what: "the reload after Compose" });
      assert.deepEqual(
        await page.locator(".proposals .proposal header span").allTextContents(),
        ["Kept"],
      );
      desk.host.release();
    });
  }
});

describe("an answer of Use this or Apply whose composer body is not a text", () => {
  for (const [press, op] of [
    ["Use this", "applyRevised"],
    ["Apply", "applyIssue"],
  ]) {
    for (const value of [5, {}, ["x"], null]) {
      it(`(${press}, body ${JSON.stringify(value)}) leaves the draft text alone`, async () => {
        await open();
        await draft().fill("Crews are are at teh harbour");
        await button("Grammar").click();
        await page.locator("pre.revised").waitFor();
        desk.host.patch(op, { "composer.body": value }, { times: 1 });
        // The reload after it brings the host's draft; held, the answer's road shows.
        desk.host.hold({ op: "bootstrap", times: 1 });
        await page.getByRole("button", { name: press }).first().click();
        await until(() => desk.host.heldCount() === 1, { what: `the reload after ${press}` });
        assert.equal(await draft().inputValue(), "Crews are are at teh harbour");
        desk.host.release();
      });
    }
  }
});

describe("a bootstrap that is JSON but not an object", () => {
  for (const [name, text] of [
    ["null", "null"],
    ["a list", '[{"user":{"id":1}}]'],
    ["a text", '"desk"'],
    ["a number", "7"],
  ]) {
    it(`(${name}) fails the reload and keeps the desk and the text typed during Sync`, async () => {
      await open();
      await page.locator(".account-chip", { hasText: "@DemoDesk" }).waitFor();
      desk.host.raw("bootstrap", { type: "application/json", text, times: 1 });
      const reloads = desk.host.callsOf("bootstrap").length;
      await draft().fill("Crews stay overnight.");
      await button("Sync").click();
      await until(() => desk.host.callsOf("bootstrap").length > reloads);
      await until(
        async () =>
          (await bars()).includes("The host answered the desk's load with JSON that is not an object."),
        { what: "the error bar" },
      );
      assert.equal(await draft().inputValue(), "Crews stay overnight.");
      await page.locator(".account-chip", { hasText: "@DemoDesk" }).waitFor();
      await page.locator(".rail .clip").first().waitFor();
      await draft().blur();
      await until(() => savedDraft() === "Crews stay overnight.", { what: "the save" });
    });
  }
});

const REDIRECTED = "The host answered with a redirect to another page, not with the desk's answer.";

describe("an answer that comes through a redirect", () => {
  it("fails the draft's save with its own text, keeps the text, and a later save goes", async () => {
    await open();
    const before = savedDraft();
    desk.host.redirect("POST /api/composer", { times: 1 });
    await draft().fill("Crews stay overnight.");
    await draft().blur();
    await page.locator(".draft-pane .draft-error", { hasText: REDIRECTED }).waitFor();
    assert.equal(desk.host.callsOf("saveComposer").length, 1);
    assert.equal(savedDraft(), before);
    assert.equal(await draft().inputValue(), "Crews stay overnight.");

    await draft().fill("Crews stay overnight. Roads shut.");
    await draft().blur();
    await until(() => savedDraft() === "Crews stay overnight. Roads shut.", { what: "the save" });
    await page.locator(".draft-pane .draft-error").waitFor({ state: "detached" });
  });

  for (const [name, op] of [
    ["an action", "POST /api/clips/sync"],
    ["the reload after it", "bootstrap"],
  ]) {
    it(`fails ${name} in the error bar and leaves the desk`, async () => {
      await open();
      await page.locator(".account-chip", { hasText: "@DemoDesk" }).waitFor();
      desk.host.redirect(op, { times: 1 });
      await button("Sync").click();
      await until(async () => (await bars()).includes(REDIRECTED), { what: "the error bar" });
      await page.locator(".account-chip", { hasText: "@DemoDesk" }).waitFor();
      await page.locator(".rail .clip").first().waitFor();
    });
  }
});

const WEB_PAGE = "The host answered with a web page, not with the desk's answer.";
const PORTAL = "<!doctype html><html><body><h1>Sign in to the Wi-Fi</h1></body></html>";

const idle = (label) =>
  page.waitForFunction((text) => document.querySelector(".rail-tools .btn")?.textContent === text, label);

// A sign-in portal between the page and the host that answers one request of
// `path` with its own page and a 200; the host never hears of that request.
async function portalOnce(path) {
  const answered = { count: 0 };
  await page.route(
    `**${path}`,
    async (route) => {
      if (route.request().method() !== "POST") return route.fallback();
      answered.count += 1;
      await route.fulfill({ status: 200, contentType: "text/html", body: PORTAL });
    },
    { times: 1 },
  );
  return answered;
}

describe("a web page answered as a success", () => {
  for (const [name, path] of [
    ["the draft's save", "/api/composer"],
    ["Send to X", "/api/composer/copy"],
  ]) {
    it(`fails ${name}: the bar says why, the text stays through the reload, and the next try goes`, async () => {
      await open();
      const before = savedDraft();
      const portal = await portalOnce(path);
      await draft().fill("Crews stay overnight.");
      await button("Send to X").click();
      await until(async () => (await bars()).includes(WEB_PAGE), { what: "the error bar" });
      assert.equal(portal.count, 1);
      assert.deepEqual(desk.host.state.sent, []);
      if (path === "/api/composer") {
        await page.locator(".draft-pane .draft-error", { hasText: WEB_PAGE }).waitFor();
        assert.equal(savedDraft(), before);
      }

      // A reload brings the host's draft; the member's text is not replaced by it.
      const reloads = desk.host.callsOf("bootstrap").length;
      await button("Sync").click();
      await until(() => desk.host.callsOf("bootstrap").length > reloads, { what: "the reload" });
      await idle("Sync");
      assert.equal(await draft().inputValue(), "Crews stay overnight.");

      await button("Send to X").click();
      await until(() => desk.host.state.sent.length === 1, { what: "the post" });
      assert.equal(desk.host.state.sent[0].body, "Crews stay overnight.");
      assert.equal(savedDraft(), "Crews stay overnight.");
      assert.ok(!(await bars()).includes(WEB_PAGE));
    });
  }

  it("still counts a save answered with plain text as done", async () => {
    await open();
    desk.host.raw("POST /api/composer", { type: "text/plain", text: "OK", times: 1 });
    await draft().fill("Crews stay overnight.");
    await draft().blur();
    await until(() => savedDraft() === "Crews stay overnight.", { what: "the save" });
    const reloads = desk.host.callsOf("bootstrap").length;
    await button("Sync").click();
    await until(() => desk.host.callsOf("bootstrap").length > reloads, { what: "the reload" });
    await idle("Sync");
    assert.equal(await draft().inputValue(), "Crews stay overnight.");
    assert.equal(await page.locator(".draft-pane .draft-error").count(), 0);
    assert.deepEqual(await bars(), []);
  });
});
