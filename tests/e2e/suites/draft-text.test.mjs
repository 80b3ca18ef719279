// Whose draft the box shows, in headless Chromium against the host double: a
// text whose save failed stays with its member and its clip, and text typed
// while an action runs is kept and saved. (The box while it changes hands:
// draft-box.)
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { afterEach, beforeEach, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import demo from "../../desk-host/seeds/demo.mjs";
import { openDesk, until, useDesk } from "../lib/desk.mjs";

const CLIP_FILE = fileURLToPath(
  new URL("../../desk-host/media/council-upload.mp4", import.meta.url),
);
const COUNCIL = "var/uploads/council-upload.mp4";

// Two members who sign in with a password, two active posting accounts.
const desk = useDesk({
  seed: {
    ...demo,
    users: [demo.users[0], { ...demo.users[1], password: "ann-desk-1" }],
    accounts: demo.accounts.map((account) => ({ ...account, status: "active" })),
    invites: [],
    settings: { connections: { xai: "connected" } },
  },
});
let context;
let page;
let errors = [];

beforeEach(async () => {
  desk.host.reset();
  ({ context, page, errors } = await openDesk(desk));
  await draft().waitFor();
});
afterEach(async () => {
  await context?.close();
  assert.deepEqual(errors, []);
});

const draft = () => page.locator(".draft-pane textarea.body");
const button = (name) => page.getByRole("button", { name, exact: true });
const alert = () => page.locator(".draft-pane [role=alert]");
const clipOf = (path) => desk.host.state.desk.clips.find((clip) => clip.path === path);
const savedDraft = () => clipOf(desk.host.state.desk.selected).draft;
const savesSince = (mark) =>
  desk.host
    .callsOf("saveComposer")
    .slice(mark)
    .map((call) => JSON.parse(call.body).body);
// No action runs: the rail's tools are enabled again.
const idle = () =>
  page.waitForFunction(
    () => document.querySelectorAll(".rail-tools .btn:not(:disabled)").length === 2,
  );

async function failedSave(text) {
  desk.host.fail("saveComposer", { status: 500, error: "disk full", times: 1 });
  await draft().fill(text);
  await draft().blur();
  await alert().filter({ hasText: "disk full" }).waitFor();
}

// `between` runs on the sign-in screen, before the next member signs in.
async function signOutAndIn(handle, password, between = () => {}) {
  await button("Sign out").click();
  await page.locator(".auth-card").waitFor();
  await between();
  await page.getByLabel("Handle", { exact: true }).fill(handle);
  await page.getByLabel("Password", { exact: true }).fill(password);
  await button("Sign in").click();
  await draft().waitFor();
  await page.locator(".user-chip", { hasText: "Ann Reyes" }).waitFor();
}

async function upload(name) {
  const buffer = await readFile(CLIP_FILE);
  await page.locator('input[type="file"]').setInputFiles({ name, mimeType: "video/mp4", buffer });
  await until(() => desk.host.callsOf("uploadClip").length === 1);
  await page.locator(".rail .clip.on", { hasText: "Council vote" }).waitFor();
  await idle();
}

describe("a text whose save failed", () => {
  it("is not shown to the next member on the page, nor saved as theirs", async () => {
    await failedSave("Ed's words, not on the host");
    // Signing out tries Ed's save once more, into his own draft; Ann's comes after.
    await signOutAndIn("ann", "ann-desk-1", () => {
      clipOf(desk.host.state.desk.selected).draft = "Ann's draft on file";
    });
    await until(async () => (await draft().inputValue()) === "Ann's draft on file", {
      what: "Ann's own draft in the box",
    });
    assert.equal(await alert().count(), 0);
    const mark = desk.host.callsOf("saveComposer").length;
    await button("Send to X").click();
    await until(() => desk.host.state.sent.length === 1);
    assert.deepEqual(
      desk.host.state.sent.map((sent) => sent.body),
      ["Ann's draft on file"],
    );
    assert.ok(!savesSince(mark).includes("Ed's words, not on the host"), savesSince(mark));
  });

  it("stays with its clip: saved for it before an upload brings the new clip's draft, and Send to X sends that", async () => {
    const harbour = desk.host.state.desk.selected;
    await failedSave("Harbour words, not on the host");
    clipOf(COUNCIL).draft = "Council draft on file";
    const mark = desk.host.callsOf("saveComposer").length;
    await upload("council-upload.mp4");
    assert.equal(await draft().inputValue(), "Council draft on file");
    assert.equal(await alert().count(), 0);
    await button("Send to X").click();
    await until(() => desk.host.state.sent.length === 1);
    assert.deepEqual(
      desk.host.state.sent.map((sent) => sent.body),
      ["Council draft on file"],
    );
    assert.deepEqual(savesSince(mark), ["Harbour words, not on the host"]);
    assert.equal(clipOf(COUNCIL).draft, "Council draft on file");
    assert.equal(clipOf(harbour).draft, "Harbour words, not on the host");
  });

  it("abandons an upload while it cannot be saved, and keeps it with its failure", async () => {
    await failedSave("Harbour words, not on the host");
    desk.host.fail("saveComposer", { status: 500, error: "still full", times: 1 });
    const uploads = desk.host.callsOf("uploadClip").length;
    const buffer = await readFile(CLIP_FILE);
    await page
      .locator('input[type="file"]')
      .setInputFiles({ name: "council-upload.mp4", mimeType: "video/mp4", buffer });
    await alert().filter({ hasText: "still full" }).waitFor();
    await idle();
    assert.equal(desk.host.callsOf("uploadClip").length, uploads);
    assert.equal(await draft().inputValue(), "Harbour words, not on the host");
  });
});

describe("the drafts the member and the clip bring", () => {
  it("the next member's bootstrap replaces the draft", async () => {
    await draft().fill("Ed's words");
    await draft().blur();
    await until(() => savedDraft() === "Ed's words");
    clipOf(desk.host.state.desk.selected).draft = "Ann changed it meanwhile";
    await signOutAndIn("ann", "ann-desk-1");
    await until(async () => (await draft().inputValue()) === "Ann changed it meanwhile", {
      what: "the host's draft in the box",
    });
  });

  it("an upload's draft fills the box when nothing was typed", async () => {
    clipOf(COUNCIL).draft = "Council draft on file";
    await upload("council-upload.mp4");
    assert.equal(await draft().inputValue(), "Council draft on file");
  });
});

// Text typed while each action runs: the host holds the action's request until
// the sentence is typed; then the answer and the reload come. Unless noted, the
// host's draft after the action is the one the action began with.
const START = "Fire at the harbour. Crews stay overnight.";
const TYPED = " Nobody was hurt.";
const ACTIONS = [
  { name: "Grammar", op: "grammar", start: () => button("Grammar").click() },
  {
    name: 'the agent\'s "tighten it"',
    op: "chat",
    start: async () => {
      await page.locator("textarea.agent-in").fill("tighten it");
      await page.locator("textarea.agent-in").press("Enter");
    },
    ended: () => page.locator(".thread .bubble.assistant").waitFor(),
    answer: "Fire at the harbour.",
  },
  {
    name: "Send to X",
    op: "copy",
    start: () => button("Send to X").click(),
    check: () =>
      assert.deepEqual(
        desk.host.state.sent.map((sent) => sent.body),
        [START],
      ),
  },
  { name: "Sync", op: "syncClips", start: () => button("Sync").click() },
];

describe("text typed while an action runs", () => {
  for (const row of ACTIONS) {
    for (const typing of [true, false]) {
      it(`${row.name}: ${typing ? "the typed sentence is kept and saved" : "the answer's draft fills the box"}`, async () => {
        await draft().fill(START);
        await draft().blur();
        await until(() => savedDraft() === START);
        desk.host.hold({ op: row.op, times: 1 });
        await row.start();
        await until(() => desk.host.heldCount() === 1, { what: `${row.op} held` });
        if (typing) {
          await draft().focus();
          await page.keyboard.press("End");
          await page.keyboard.type(TYPED);
        }
        const reloads = desk.host.callsOf("bootstrap").length;
        desk.host.release();
        if (row.ended) await row.ended();
        else await until(() => desk.host.callsOf("bootstrap").length > reloads);
        await idle();
        const want = typing ? START + TYPED : (row.answer ?? START);
        await until(() => savedDraft() === want, {
          what: () => `the host's draft ${JSON.stringify(want)}, not ${JSON.stringify(savedDraft())}`,
        });
        assert.equal(await draft().inputValue(), want);
        row.check?.();
      });
    }
  }
});
