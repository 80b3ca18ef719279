// The host's selected clip on one line, in headless Chromium against the host
// double: the host runs every request that names no clip (Send to X, Grammar,
// Compose, a proposal's Use, the agent, a speaker's new name) on the clip it
// has selected when it runs it. Two selections in a row, a reload late after a
// selection, the agent and Grammar run late, a rename while a selection is on
// its way, a hand-over whose answer is lost once the host has acted, and saves
// answered with an empty reply labelled as a web page. What each clip's draft,
// proposals, grammar results, tape and posts hold at the host is what counts.
import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, it } from "node:test";
import { openDesk, until, useDesk } from "../lib/desk.mjs";
import { CHECKED, DRAFT_SEED, draftBox } from "../lib/draftBox.mjs";

const HARBOUR = "var/dvr/harbour-dvr.mp4";
const COUNCIL = "var/uploads/council-upload.mp4";
const LATE_CUT = "var/cuts/late-cut.mp4";
// Each clip's texts name it and no other, so a text that went astray shows.
const NAMES = { [HARBOUR]: "harbour", [COUNCIL]: "council", [LATE_CUT]: "late cut" };
const COUNCIL_DRAFT = "Council draft on file. Vote at nine";
const LATE_CUT_DRAFT = "Late cut draft on file. Cut at ten";
const WEB_PAGE = "The host answered with a web page, not with the desk's answer.";

const desk = useDesk({ seed: DRAFT_SEED });
let context;
let page;
let errors = [];

beforeEach(async () => {
  desk.host.reset();
  ({ context, page, errors } = await openDesk(desk));
  await draft().waitFor();
  clipOf(COUNCIL).draft = COUNCIL_DRAFT;
  clipOf(LATE_CUT).draft = LATE_CUT_DRAFT;
});
afterEach(async () => {
  desk.host.release();
  desk.host.clearFaults();
  await context?.close();
  assert.deepEqual(errors, []);
});

const { draft, why, button, clipOf, idle, boxShows, saved, typeAtEnd, upload } = draftBox(
  desk,
  () => page,
);
const clip = (label) => page.locator(".rail .clip", { hasText: label });
const selected = () => desk.host.state.desk.selected;
const answered = (op, since = 0) =>
  desk.host
    .callsOf(op)
    .slice(since)
    .filter((call) => call.answered).length;
const bars = () => page.locator(".workspace > .issue.bar").allTextContents();
const posts = () => desk.host.state.sent.map((post) => [post.clip, post.body]);
const agentSays = async (prompt) => {
  await page.locator("textarea.agent-in").fill(prompt);
  await page.locator("textarea.agent-in").press("Enter");
};
// Lets the page draw what it has: two frames.
const frames = () =>
  page.evaluate(
    () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
  );

// Every text the host keeps for a clip (its draft, proposals, grammar
// results, tape speakers and posts) that names another clip.
function strays() {
  const found = [];
  for (const clipAtHost of desk.host.state.desk.clips) {
    const own = clipAtHost.path;
    if (!(own in NAMES)) continue;
    const extra = desk.host.state.drafts.get(own) ?? { proposals: [], revised: "", issues: [] };
    const texts = [
      ["draft", clipAtHost.draft],
      ...extra.proposals.map((p) => [`proposal ${p.id}`, p.body]),
      ["revised", extra.revised],
      ...extra.issues.map((issue) => [`issue ${issue.id}`, `${issue.from} ${issue.to}`]),
      ...desk.host.state.sent
        .filter((post) => post.clip === own)
        .map((post) => ["post", post.body]),
    ];
    for (const [what, text] of texts) {
      for (const [other, name] of Object.entries(NAMES)) {
        if (other !== own && text.toLowerCase().includes(name)) found.push([own, what, text]);
      }
    }
  }
  return found;
}

// Council, then Late cut while Council's selection is on its way. The host
// has done Council's and answers it; it does Late cut's at once and holds its
// answer. Ends once the first selection's reload is drawn, the second still
// unanswered.
async function twoSelectionsInARow() {
  desk.host.hold({ op: "selectClip", times: 1, made: true });
  await clip("Council vote").click();
  await until(() => selected() === COUNCIL && desk.host.heldCount() === 1, {
    what: "Council selected, its answer held",
  });
  await clip("Late cut").click();
  // The first selection's reload is the next bootstrap: it wears "paper".
  desk.host.patch("bootstrap", { theme: "paper" }, { times: 1 });
  desk.host.release();
  desk.host.hold({ op: "selectClip", times: 1, made: true });
  await until(() => selected() === LATE_CUT && desk.host.heldCount() === 1, {
    what: "Late cut selected, its answer held",
  });
  await page.waitForFunction(() => document.documentElement.dataset.theme === "paper");
  await frames();
}

// Presses a control only when the page offers it; says whether it did.
async function pressIfOpen(control) {
  if ((await control.count()) === 0 || (await control.isDisabled())) return false;
  await control.click();
  return true;
}

describe("two selections in a row", () => {
  const PRESSES = {
    "Send to X": "copy",
    Compose: "propose",
    Grammar: "grammar",
  };
  for (const [name, op] of Object.entries(PRESSES)) {
    it(`"${name}" between them works on the box's clip, or waits for the second answer`, async () => {
      await twoSelectionsInARow();
      const shown = await draft().inputValue();
      const pressed = await pressIfOpen(button(name));
      if (pressed) await until(() => answered(op) === 1, { what: `${op} answered` });
      else assert.equal(await why().count(), 1, "a disabled control with the box saying why");
      desk.host.release();
      await idle();
      await boxShows(LATE_CUT_DRAFT);
      if (name === "Send to X" && pressed) {
        assert.deepEqual(
          posts().map(([, body]) => body),
          [shown],
          "the post is the box's text",
        );
      }
      assert.deepEqual(strays(), []);

      // Once the second selection has answered, the control works on its clip.
      await button(name).click();
      await until(() => answered(op) === (pressed ? 2 : 1), { what: `${op} answered` });
      await idle();
      assert.deepEqual(strays(), []);
      if (name === "Send to X") assert.deepEqual(posts().at(-1), [LATE_CUT, LATE_CUT_DRAFT]);
    });
  }
});

describe("Compose, then a selection whose reload is late", () => {
  it("the old clip's proposals cannot be used on the new clip", async () => {
    await saved("Fire at the harbour. Crews stay overnight.");
    await button("Compose").click();
    await page.locator(".proposals .proposal").first().waitFor();
    await idle();
    desk.host.hold({ op: "bootstrap", times: 1 });
    await clip("Council vote").click();
    await until(() => selected() === COUNCIL && desk.host.heldCount() === 1, {
      what: "Council selected, its reload held",
    });
    await boxShows(COUNCIL_DRAFT);
    const saves = desk.host.callsOf("saveComposer").length;
    const use = page.locator(".proposals .proposal").first().getByRole("button", { name: "Use" });
    if (await pressIfOpen(use)) {
      await until(() => answered("saveComposer", saves) === 1, { what: "the Use's save" });
    }
    desk.host.release();
    await idle();
    assert.equal(clipOf(COUNCIL).draft, COUNCIL_DRAFT);
    assert.deepEqual(strays(), []);
  });
});

describe("a request the host runs late, after another clip was picked", () => {
  it('Grammar on Harbour files its revised text under Harbour, and "Use this" on Council never takes it', async () => {
    await saved(CHECKED);
    desk.host.delay("grammar", 2000, { times: 1 });
    await button("Grammar").click();
    await until(() => desk.host.callsOf("grammar").length === 1, {
      what: "the grammar check sent",
    });
    await clip("Council vote").click();
    await until(() => answered("grammar") === 1, { what: "the grammar check answered" });
    await until(() => selected() === COUNCIL, { what: "Council selected" });
    await idle();
    await boxShows(COUNCIL_DRAFT);
    if (await pressIfOpen(button("Use this"))) {
      await until(() => answered("applyRevised") === 1, { what: '"Use this" answered' });
      await idle();
    }
    assert.deepEqual(strays(), []);
    assert.equal(clipOf(COUNCIL).draft, COUNCIL_DRAFT);
  });

  it("the agent's rewrite of Harbour never rewrites Council, picked meanwhile", async () => {
    await saved("Fire at the harbour. Crews stay overnight.");
    desk.host.delay("chat", 2000, { times: 1 });
    await agentSays("make it short");
    await until(() => desk.host.callsOf("chat").length === 1, { what: "the chat sent" });
    await clip("Council vote").click();
    await until(() => answered("chat") === 1, { what: "the chat answered" });
    await until(() => selected() === COUNCIL, { what: "Council selected" });
    await idle();
    assert.equal(clipOf(COUNCIL).draft, COUNCIL_DRAFT, "Council's draft is not rewritten");
    assert.ok(
      ["Fire at the harbour. Crews stay overnight.", "Fire at the harbour."].includes(
        clipOf(HARBOUR).draft,
      ),
      `Harbour's draft is its own: ${clipOf(HARBOUR).draft}`,
    );
    await boxShows(COUNCIL_DRAFT);
  });
});

describe("a speaker renamed while a selection is on its way", () => {
  it("changes only the tape it was typed on, never the clip being selected", async () => {
    clipOf(COUNCIL).tape = clipOf(HARBOUR).tape.map((cue) => ({ ...cue }));
    const speaker = page.locator(".tx-speakers .tx-sp", { hasText: "Speaker 2" });
    await speaker.waitFor();
    desk.host.hold({ op: "selectClip", times: 1, made: true });
    await clip("Council vote").click();
    await until(() => selected() === COUNCIL && desk.host.heldCount() === 1, {
      what: "Council selected, its answer held",
    });
    // The tape may already be gone with its clip; a name can then not be typed at all.
    if ((await speaker.count()) > 0 && (await speaker.isEnabled())) {
      await speaker.dblclick();
      const field = page.locator(".tx-sp-in");
      if ((await field.count()) > 0 && (await field.isEditable())) {
        await field.fill("Chief Ortiz");
        await field.press("Enter");
      }
    }
    desk.host.release();
    await idle();
    await boxShows(COUNCIL_DRAFT);
    await until(() => desk.host.callsOf("labelSpeaker").every((call) => call.answered), {
      what: "every rename answered",
    });
    const speakers = (path) => [...new Set(clipOf(path).tape.map((cue) => cue.speaker))];
    assert.deepEqual(
      speakers(COUNCIL),
      ["Speaker 1", "Speaker 2"],
      "Council's tape keeps its names",
    );
    assert.ok(
      ["Speaker 2", "Chief Ortiz"].includes(speakers(HARBOUR)[1]),
      `Harbour's tape: ${speakers(HARBOUR)}`,
    );
  });
});

describe("a hand-over whose answer is lost once the host has acted", () => {
  for (const [name, op, start] of [
    ["a clip selection", "selectClip", () => clip("Council vote").click()],
    ["an upload", "uploadClip", upload],
  ]) {
    it(`${name}: the box ends holding the clip the host names, and the next words are saved to it`, async () => {
      await saved("Harbour draft, saved.");
      desk.host.cut(op, { times: 1 });
      await start();
      await until(() => selected() === COUNCIL && answered(op) === 1, {
        what: `${name} made, its answer lost`,
      });
      await until(
        async () =>
          (await draft().getAttribute("readonly")) === null && (await why().count()) === 0,
        { what: "the box open again" },
      );
      await idle();
      const saves = desk.host.callsOf("saveComposer").length;
      await typeAtEnd(" More.");
      await draft().blur();
      await until(() => answered("saveComposer", saves) === 1, { what: "the next words' save" });
      assert.equal(
        clipOf(COUNCIL).draft,
        `${COUNCIL_DRAFT} More.`,
        "Council's draft keeps its own text",
      );
      assert.equal(clipOf(HARBOUR).draft, "Harbour draft, saved.");
      assert.equal(await draft().inputValue(), `${COUNCIL_DRAFT} More.`);
    });
  }
});

describe("an empty reply labelled as a web page", () => {
  for (const [name, op, status] of [
    ["a save answered 200", "saveComposer", 200],
    ["a save answered 204", "saveComposer", 204],
    ["Send to X answered 204", "copy", 204],
  ]) {
    it(`${name} is done: nothing says it failed and nothing goes twice`, async () => {
      desk.host.raw(op, { status, type: "text/html", text: "", times: 1 });
      await draft().fill("Crews stay overnight.");
      await draft().blur();
      await until(() => answered("saveComposer") === 1, { what: "the save" });
      await button("Send to X").click();
      await until(() => answered("copy") === 1, { what: "the post" });
      await idle();
      await frames();
      assert.equal(await page.locator(".draft-pane .draft-error").count(), 0);
      assert.deepEqual(await bars(), []);
      assert.equal(desk.host.callsOf("saveComposer").length, 1);
      assert.deepEqual(posts(), [[HARBOUR, "Crews stay overnight."]]);
      assert.equal(clipOf(HARBOUR).draft, "Crews stay overnight.");
    });
  }
});

describe("the clip line's own roads", () => {
  it("Send to X right after typing posts the typed text for the clip on screen", async () => {
    await draft().fill("Crews stay overnight.");
    await button("Send to X").click();
    await until(() => answered("copy") === 1, { what: "the post" });
    await idle();
    assert.deepEqual(posts(), [[HARBOUR, "Crews stay overnight."]]);
  });

  it("Compose then Use on the same clip makes the proposal its draft", async () => {
    await saved("Fire at the harbour. Crews stay overnight.");
    await button("Compose").click();
    const short = page.locator(".proposals .proposal", { hasText: "Short" });
    await short.waitFor();
    await idle();
    await short.getByRole("button", { name: "Use" }).click();
    await until(() => clipOf(HARBOUR).draft === "Fire at the harbour.", { what: "the Use's save" });
    assert.equal(await draft().inputValue(), "Fire at the harbour.");
    assert.deepEqual(strays(), []);
  });

  it("the agent rewrites the draft of the clip on screen", async () => {
    await saved("Fire at the harbour. Crews stay overnight.");
    await agentSays("make it short");
    await page.locator(".thread .bubble.assistant").waitFor();
    await boxShows("Fire at the harbour.");
    assert.equal(clipOf(HARBOUR).draft, "Fire at the harbour.");
    assert.equal(clipOf(COUNCIL).draft, COUNCIL_DRAFT);
  });

  it("a selection after typing saves the typed text for the old clip, then shows the new one's", async () => {
    await saved("Harbour draft, saved.");
    await typeAtEnd(" Typed.");
    await clip("Council vote").click();
    await idle();
    await boxShows(COUNCIL_DRAFT);
    assert.equal(clipOf(HARBOUR).draft, "Harbour draft, saved. Typed.");
    assert.equal(clipOf(COUNCIL).draft, COUNCIL_DRAFT);
  });
});
