// The desk page against a host that answers in another format than JSON, in
// headless Chromium against the host double: every request answered by an
// HTML page (a captive portal, a wrong server), an action answered with plain
// text, and an invite answer without its text.
import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, it } from "node:test";
import demo from "../../desk-host/seeds/demo.mjs";
import { openDesk, until, useDesk } from "../lib/desk.mjs";

const desk = useDesk({ seed: { ...demo, settings: { connections: { xai: "connected" } } } });
let opened;
let page;

beforeEach(() => desk.host.reset());
afterEach(async () => {
  await opened?.context.close();
  assert.deepEqual(opened?.errors ?? [], []);
  opened = null;
});

async function open() {
  opened = await openDesk(desk, { permissions: ["clipboard-read", "clipboard-write"] });
  page = opened.page;
  await page.locator(".draft-pane textarea.body").waitFor();
}

const WEB_PAGE = "The host answered with a web page, not with the desk's answer.";
const PORTAL = "<!doctype html><html><body><h1>Sign in to the Wi-Fi</h1></body></html>";
const draft = () => page.locator(".draft-pane textarea.body");
const button = (name) => page.getByRole("button", { name, exact: true });
const bars = () => page.locator(".workspace > p.issue.bar").allTextContents();
const tab = (name) => page.locator(".topnav button", { hasText: name }).click();
const idle = (label) =>
  page.waitForFunction((text) => document.querySelector(".rail-tools .btn")?.textContent === text, label);

describe("an HTML page in the host's place", () => {
  for (const [name, op] of [
    ["every answer", "*"],
    ["the reload", "bootstrap"],
  ]) {
    it(`for ${name} fails with its own text and leaves the desk and the draft as they were`, async () => {
      await open();
      await page.locator(".account-chip", { hasText: "@DemoDesk" }).waitFor();
      const video = await page.locator("video.trim-video").getAttribute("src");
      await draft().fill("Crews stay overnight.");
      desk.host.raw(op, { text: PORTAL });
      const syncs = desk.host.callsOf("syncClips").length;
      await button("Sync").click();
      await until(() => desk.host.callsOf("syncClips").length > syncs);
      await until(async () => (await bars()).includes(WEB_PAGE), { what: "the error bar" });
      await idle("Sync");

      assert.equal(await draft().inputValue(), "Crews stay overnight.");
      await page.locator(".account-chip", { hasText: "@DemoDesk" }).waitFor();
      assert.equal(await page.locator("video.trim-video").getAttribute("src"), video);
      await tab("Setup");
      await button("members").click();
      await page.locator(".card", { hasText: "Ann Reyes" }).waitFor();
      await tab("Desk");
      assert.equal(await draft().inputValue(), "Crews stay overnight.");

      // The host back: the next reload draws the desk again and the bar goes.
      desk.host.clearFaults();
      await button("Sync").click();
      await until(async () => !(await bars()).includes(WEB_PAGE), { what: "the bar to go" });
      await page.locator(".account-chip", { hasText: "@DemoDesk" }).waitFor();
      assert.equal(await draft().inputValue(), "Crews stay overnight.");
    });
  }
});

describe("a plain-text answer to an action", () => {
  it("still counts as done: the reload shows the change and no bar", async () => {
    await open();
    desk.host.raw("POST /api/workspace", { type: "text/plain", text: "OK" });
    await tab("Setup");
    await button("app").click();
    const reloads = desk.host.callsOf("bootstrap").length;
    await button("paper").click();
    await page.waitForFunction(() => document.documentElement.dataset.theme === "paper");
    assert.ok(desk.host.callsOf("bootstrap").length > reloads);
    assert.equal(desk.host.state.workspace.theme, "paper");
    assert.deepEqual(await bars(), []);
  });
});

describe("an invite answer without its text", () => {
  for (const [name, answer] of [
    ["text null", { type: "application/json", text: '{"text":null,"handle":"ann"}' }],
    ["no text", { type: "application/json", text: '{"handle":"ann"}' }],
    ["an empty text", { type: "application/json", text: '{"text":"","handle":"ann"}' }],
  ]) {
    it(`with ${name} copies nothing and says so in the error bar`, async () => {
      await open();
      await tab("Setup");
      await button("members").click();
      const ann = page.locator(".card", { hasText: "Ann Reyes" });
      await ann.getByRole("button", { name: "Copy invite link" }).click();
      await page.getByText("Copied invite for @ann. Paste into iMessage.").waitFor();
      const pasted = desk.host.state.pasteboard.length;
      await page.evaluate(() => navigator.clipboard.writeText("before"));

      desk.host.raw("invitePack", { ...answer, times: 1 });
      const asked = desk.host.callsOf("invitePack").length;
      await ann.getByRole("button", { name: "Reset sign-in link" }).click();
      await until(async () => (await bars()).includes("The host sent no invite text to copy."), {
        what: "the error bar",
      });
      assert.equal(desk.host.callsOf("invitePack").length, asked + 1);
      assert.equal(desk.host.state.pasteboard.length, pasted);
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "before");
      // The note is the last good copy's.
      await page.getByText("Copied invite for @ann. Paste into iMessage.").waitFor();
    });
  }
});
