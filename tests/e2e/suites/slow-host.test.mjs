// The desk page against a host that answers slowly, in headless Chromium
// against the host double: a clips poll whose answer never ends, and poll
// answers that arrive late, after the member changed what they describe.
import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, it } from "node:test";
import demo from "../../desk-host/seeds/demo.mjs";
import { openDesk, until, useDesk } from "../lib/desk.mjs";

const DESK_OFFLINE = "Desk offline — the studio host is not reachable.";

const desk = useDesk({ seed: demo });
let opened;
let page;

beforeEach(() => desk.host.reset());
afterEach(async () => {
  const errors = opened?.errors ?? [];
  await opened?.context.close();
  opened = null;
  assert.deepEqual(errors, []);
});

const draft = () => page.locator(".draft-pane textarea.body");
const savedDraft = () =>
  desk.host.state.desk.clips.find((c) => c.path === desk.host.state.desk.selected).draft;
const answered = (op) => desk.host.callsOf(op).filter((c) => c.answered).length;

// Records every value `read` (a page function) gives, at each frame, into `window.__seen`.
const record = (read) =>
  page.evaluate((source) => {
    const read = new Function(`return (${source})()`);
    window.__seen = [];
    const look = () => {
      const value = read();
      if (window.__seen.at(-1) !== value) window.__seen.push(value);
      requestAnimationFrame(look);
    };
    look();
  }, read.toString());
const seen = () => page.evaluate(() => window.__seen);

describe("a clips poll whose answer never ends", () => {
  it("holds one request, so a draft typed later is saved and the desk stays online", async () => {
    desk.host.trickle("clips");
    const context = await desk.browser.newContext();
    const login = await context.request.post(`${desk.host.url}/api/login`, {
      data: { handle: "ed", password: "demo-desk" },
    });
    assert.equal(login.status(), 200);
    page = await context.newPage();
    opened = { context, errors: [] };
    page.on("pageerror", (err) => opened.errors.push(String(err)));
    await page.clock.install();
    await page.goto(`${desk.host.url}/?from=splash`);
    await draft().waitFor();

    // Forty seconds of the page's clock: ten turns of the clips poll, three beats.
    await page.clock.runFor(40_000);
    await until(() => desk.host.callsOf("clips").length > 0);
    await draft().fill("typed later");
    await draft().blur();
    await until(() => savedDraft() === "typed later", { what: "the draft's save" });
    assert.equal(desk.host.callsOf("clips").length, 1);

    const beats = answered("presence");
    await page.clock.runFor(24_000);
    await until(() => answered("presence") >= beats + 2, { what: "two more beats" });
    assert.equal(await page.getByText(DESK_OFFLINE).count(), 0);
  });
});

describe("the clips poll against a slow host", () => {
  it("goes on asking at its interval after a late answer, and draws the new list", async () => {
    desk.host.late("clips", 6000, { times: 1 });
    opened = await openDesk(desk);
    page = opened.page;
    await page.locator(".rail .clip").first().waitFor();
    await until(() => desk.host.callsOf("clips").length === 1, { what: "the first poll" });
    desk.host.state.desk.clips[1].label = "Renamed on the host";
    await until(() => desk.host.callsOf("clips").length === 2, { what: "the second poll" });
    // The late answer was made before the change: the next one draws it.
    await page.locator(".rail .clip", { hasText: "Renamed on the host" }).waitFor();
    await until(() => desk.host.callsOf("clips").length === 3, { what: "the third poll" });
  });
});

describe("poll answers that arrive late", () => {
  it("never bring back the speech-to-text level the member changed", async () => {
    desk.host.late("stt", 3000);
    opened = await openDesk(desk);
    page = opened.page;
    const picker = page.locator(".stt-pick select");
    await until(() => answered("stt") > 0, { what: "a first level poll" });
    assert.equal(await picker.inputValue(), "base");
    await record(() => document.querySelector(".stt-pick select").value);
    await picker.selectOption("small");
    await until(() => desk.host.state.desk.stt.level === "small");
    const after = desk.host.callsOf("stt").length;
    // Three polls asked after the change come back.
    await until(() => answered("stt") >= after + 3, { what: "three later level polls" });
    await page.waitForFunction(() => document.querySelector(".stt-pick select").value === "small");
    assert.deepEqual(await seen(), ["base", "small"]);
  });

  it("never bring back a speaker's old name after a rename", async () => {
    desk.host.late("tape", 3000);
    opened = await openDesk(desk);
    page = opened.page;
    const names = () => document.querySelector(".tx-speakers")?.textContent ?? "";
    await page.locator(".tx-speakers .tx-sp", { hasText: "Speaker 2" }).waitFor();
    await record(names);
    await page.locator(".tx-speakers .tx-sp", { hasText: "Speaker 2" }).dblclick();
    await page.locator(".tx-sp-in").fill("Chief Ortiz");
    await page.locator(".tx-sp-in").press("Enter");
    await page.locator(".tx-speakers .tx-sp", { hasText: "Chief Ortiz" }).waitFor();
    const after = desk.host.callsOf("tape").length;
    await until(() => answered("tape") >= after + 2, { what: "two later tape passes" });
    const shown = await seen();
    assert.equal(shown.at(-1), "SpeakerSpeaker 1SpeakerChief Ortiz");
    assert.equal(shown.filter((text) => text.includes("Chief Ortiz")).length, 1);
  });
});
