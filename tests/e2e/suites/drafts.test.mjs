// Drafting in the Desk tab, in headless Chromium against the host double:
// grammar and its fixes, composed drafts, Send to X right after an edit, and
// the agent's chat.
import assert from "node:assert/strict";
import { after, afterEach, before, beforeEach, describe, it } from "node:test";
import demo from "../../desk-host/seeds/demo.mjs";
import { launchChromium } from "../lib/browser.mjs";
import { startHost } from "../lib/desk-host.mjs";

let host;
let browser;
let context;
let page;
const errors = [];

before(async () => {
  host = await startHost({
    seed: { ...demo, settings: { connections: { xai: "connected" } } },
  });
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  await host?.close();
});

beforeEach(async () => {
  host.reset();
  errors.length = 0;
  context = await browser.newContext({
    viewport: { width: 1280, height: 900 },
  });
  page = await context.newPage();
  page.on("pageerror", (err) => errors.push(String(err)));
  const login = await page.request.post(host.url + "/api/login", {
    data: { handle: "ed", password: "demo-desk" },
  });
  assert.equal(login.status(), 200);
  await page.goto(host.url + "/?from=splash");
  await page.waitForSelector(".draft-pane textarea.body");
});
afterEach(async () => {
  await context?.close();
  assert.deepEqual(errors, []);
});

const draft = () => page.locator(".draft-pane textarea.body");
const button = (name) => page.getByRole("button", { name, exact: true });
const savedDraft = () =>
  host.state.desk.clips.find((c) => c.path === host.state.desk.selected).draft;
// Waits until the host double's state says so.
async function until(check, timeout = 5000) {
  const end = Date.now() + timeout;
  while (!check()) {
    if (Date.now() > end) throw new Error("timed out waiting for the host");
    await new Promise((done) => setTimeout(done, 25));
  }
}
const idle = () =>
  page.waitForFunction(
    () => !document.querySelector(".draft-pane .actions .btn.primary:disabled"),
  );

describe("drafts", () => {
  it("checks the grammar, applies one finding, then uses the revised text", async () => {
    await draft().fill("Crews are are at teh harbour");
    assert.equal(await page.locator(".draft-meta").textContent(), "28 chars");
    await button("Grammar").click();
    const issues = page.locator(".draft-pane .issue:not(:has(pre))");
    await issues.first().waitFor();
    assert.deepEqual(
      await issues.locator("> div:first-child").allTextContents(),
      ["are are → are", "teh → the", "harbour → harbour."],
    );
    assert.equal(
      await page.locator("pre.revised").textContent(),
      "Crews are at the harbour.",
    );

    await issues.first().getByRole("button", { name: "Apply" }).click();
    await page.waitForFunction(
      () =>
        document.querySelector(".draft-pane textarea").value ===
        "Crews are at teh harbour",
    );
    await button("Use this").click();
    await page.waitForFunction(
      () =>
        document.querySelector(".draft-pane textarea").value ===
        "Crews are at the harbour.",
    );
    await page.locator("pre.revised").waitFor({ state: "detached" });
    assert.equal(savedDraft(), "Crews are at the harbour.");
  });

  it("composes drafts and uses one", async () => {
    await draft().fill(
      "Fire at the harbour. Nobody was hurt. Crews stay overnight.",
    );
    await button("Compose").click();
    const proposals = page.locator(".proposals .proposal");
    await proposals.first().waitFor();
    assert.equal(await page.locator(".proposals-head").textContent(), "Drafts");
    assert.deepEqual(await proposals.locator("header span").allTextContents(), [
      "Straight",
      "Short",
      "With the clip",
    ]);
    await proposals.nth(1).getByRole("button", { name: "Use" }).click();
    assert.equal(await draft().inputValue(), "Fire at the harbour.");
    await until(() => savedDraft() === "Fire at the harbour.");
  });

  it("sends the text on screen, even when its save is slow", async () => {
    await draft().fill("First words");
    await draft().blur();
    await idle();
    // The save that the button's press starts is still on its way when the
    // send would go out.
    host.delay("saveComposer", 600, { times: 1 });
    await draft().fill("Fire out at the harbour, crews stay overnight.");
    await button("Send to X").click();
    await until(() => host.callsOf("copy").length === 1);
    await idle();
    assert.deepEqual(
      host.state.sent.map((s) => s.body),
      ["Fire out at the harbour, crews stay overnight."],
    );
    const order = host.calls
      .filter((c) => ["saveComposer", "copy"].includes(c.op))
      .map((c) => c.op);
    assert.deepEqual(order.slice(-2), ["saveComposer", "copy"]);
    assert.equal(
      await draft().inputValue(),
      "Fire out at the harbour, crews stay overnight.",
    );
  });

  it("chats with the agent, which rewrites the draft", async () => {
    await draft().fill("Fire at the harbour. Crews stay overnight.");
    const input = page.locator("textarea.agent-in");
    await input.fill("make it shorter");
    await input.press("Enter");
    await page.locator(".thread .bubble.assistant").waitFor();
    assert.deepEqual(await page.locator(".thread .bubble").allTextContents(), [
      "make it shorter",
      "Tightened it to the first sentence.",
    ]);
    assert.equal(await draft().inputValue(), "Fire at the harbour.");
    assert.equal(await input.inputValue(), "");
  });
});
