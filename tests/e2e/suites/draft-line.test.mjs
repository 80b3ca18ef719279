// The draft and the host's attached draft on one line, in headless Chromium
// against the host double: an action on the clip when the member moves to
// another, a save that never answers, a selection that never
// answers, and a save that fails before an account switch. The host files a
// save under the draft it has attached when it runs it.
import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, it } from "node:test";
import { openDesk, until, useDesk } from "../lib/desk.mjs";
import { CHECKED, DRAFT_SEED, draftBox } from "../lib/draftBox.mjs";

const HARBOUR = "var/dvr/harbour-dvr.mp4";
const COUNCIL = "var/uploads/council-upload.mp4";
const LATE_CUT = "var/cuts/late-cut.mp4";
const BOUND = 10_000;

const desk = useDesk({ seed: DRAFT_SEED });
let context;
let page;
let errors = [];

// The page's own clock is installed before it loads, so the bound is waited
// for by moving that clock on, never by sleeping here.
beforeEach(async () => {
  desk.host.reset();
  ({ context, page, errors } = await openDesk(desk, { clock: true }));
  await draft().waitFor();
  clipOf(COUNCIL).draft = "Council draft on file";
  clipOf(LATE_CUT).draft = "Late cut draft on file";
});
afterEach(async () => {
  desk.host.release();
  desk.host.clearFaults();
  await context?.close();
  assert.deepEqual(errors, []);
});

const {
  draft,
  why,
  button,
  clipOf,
  savedDraft,
  idle,
  boxShows,
  saved,
  typeAtEnd,
  grammarChecked,
  upload,
  useNightAccount,
} = draftBox(desk, () => page);
const errorBar = () => page.locator(".workspace > .issue.bar");
const clip = (label) => page.locator(".rail .clip", { hasText: label });

// The box is the member's: typing lands in it and, once left, in the host's
// draft of the clip it shows.
async function boxIsOpenFor(text, path) {
  assert.equal(await draft().getAttribute("readonly"), null);
  assert.equal(await why().count(), 0);
  await typeAtEnd(" More.");
  await draft().blur();
  await until(() => clipOf(path).draft === `${text} More.`, {
    what: () =>
      `${path}'s draft ${JSON.stringify(`${text} More.`)}, not ${clipOf(path).draft}`,
  });
}

// Holds the answer of one page request (the host has done its work) until
// the returned function lets it go.
async function holdAnswerOf(pattern) {
  let letGo;
  const gate = new Promise((done) => (letGo = done));
  let taken = false;
  await page.route(pattern, async (route) => {
    if (taken) return route.continue();
    taken = true;
    const response = await route.fetch();
    await gate;
    await route.fulfill({ response });
  });
  return letGo;
}

const ACTIONS = {
  '"Use this"': {
    op: "applyRevised",
    prepare: grammarChecked,
    start: CHECKED,
    press: () => button("Use this").click(),
  },
  '"Apply"': {
    op: "applyIssue",
    prepare: grammarChecked,
    start: CHECKED,
    press: () =>
      page
        .locator(".draft-pane .issue:not(:has(pre))")
        .first()
        .getByRole("button", { name: "Apply" })
        .click(),
  },
  'the agent\'s "make it short"': {
    op: "chat",
    prepare: () => saved("Fire at the harbour. Crews stay overnight."),
    start: "Fire at the harbour. Crews stay overnight.",
    press: async () => {
      await page.locator("textarea.agent-in").fill("make it short");
      await page.locator("textarea.agent-in").press("Enter");
    },
  },
};

const MOVES = {
  "a clip selection": {
    route: "**/api/clips/select",
    start: () => clip("Council vote").click(),
  },
  "an upload": { route: "**/api/clips/upload", start: upload },
};

describe("an action on the clip when the member moves to another", () => {
  for (const [action, move] of [
    ['"Use this"', "a clip selection"],
    ['"Apply"', "a clip selection"],
    ['the agent\'s "make it short"', "a clip selection"],
    ['the agent\'s "make it short"', "an upload"],
  ]) {
    it(`${action}, then text typed and ${move}: the move waits for the action, and each clip keeps its own draft`, async () => {
      const row = ACTIONS[action];
      const moving = MOVES[move];
      await row.prepare();
      desk.host.hold({ op: row.op, times: 1, made: true });
      await row.press();
      await until(() => desk.host.heldCount() === 1, {
        what: `${row.op} held`,
      });
      await typeAtEnd(" Third.");
      const letGo = await holdAnswerOf(moving.route);
      await moving.start();
      // The host would run the move beside the action, and the action's
      // answer would then land on the other clip: the move waits for it.
      await why().waitFor();
      assert.equal(desk.host.state.desk.selected, HARBOUR);
      desk.host.release();
      await until(() => desk.host.state.desk.selected === COUNCIL, {
        what: `${move} made`,
      });
      assert.ok(
        desk.host.callsOf(row.op).every((call) => call.answered),
        `${row.op} answered before ${move} left`,
      );
      letGo();
      await idle();
      await boxShows("Council draft on file");
      assert.equal(clipOf(COUNCIL).draft, "Council draft on file");
      assert.equal(clipOf(HARBOUR).draft, `${row.start} Third.`);
      await boxIsOpenFor("Council draft on file", COUNCIL);
    });
  }
});

// The moves whose save before them never answers: past the bound each is
// given up, says why on the tab the member is on, and gives the box back.
const GIVEN_UP = [
  {
    name: "a clip selection",
    start: () => clip("Council vote").click(),
    op: "selectClip",
    error: "The draft is still being saved; the clip was not changed.",
  },
  {
    name: "an upload",
    start: upload,
    op: "uploadClip",
    error: "The draft is still being saved; the clip was not uploaded.",
  },
  {
    name: "Use on another account",
    start: useNightAccount,
    op: "selectAccount",
    error:
      "The draft is still being saved; the posting account was not changed.",
    back: () => button("Desk").click(),
  },
];

describe("a save that never answers", () => {
  for (const row of GIVEN_UP) {
    it(`${row.name} waits at most ${BOUND} ms, then is not made and says why`, async () => {
      desk.host.hold({ op: "saveComposer", times: 1 });
      await draft().fill("Words on their way");
      await draft().blur();
      await until(() => desk.host.heldCount() === 1, { what: "the save held" });
      await row.start();
      await page.clock.fastForward(BOUND);
      await errorBar().filter({ hasText: row.error }).waitFor();
      assert.equal(desk.host.callsOf(row.op).length, 0);
      await row.back?.();
      assert.equal(await draft().inputValue(), "Words on their way");
      assert.equal(await draft().getAttribute("readonly"), null);
      assert.equal(await why().count(), 0);
      desk.host.release();
      await until(() => savedDraft() === "Words on their way");
    });
  }

  it(`sign-out waits at most ${BOUND} ms, then signs out and says the text may be lost`, async () => {
    desk.host.hold({ op: "saveComposer", times: 1 });
    await draft().fill("Words on their way");
    await draft().blur();
    await until(() => desk.host.heldCount() === 1, { what: "the save held" });
    await button("Sign out").click();
    assert.equal(
      await why().textContent(),
      "The box waits while you sign out.",
    );
    await page.clock.fastForward(BOUND);
    await page.locator(".auth-card").waitFor();
    await page
      .locator(".auth-card .issue", {
        hasText: "The last draft text may not have reached the desk.",
      })
      .waitFor();
    assert.equal(desk.host.callsOf("logout").length, 1);
  });

  it("sign-out whose save lands says nothing of the draft", async () => {
    await saved("Words on the host");
    await button("Sign out").click();
    await page.locator(".auth-card").waitFor();
    assert.equal(await page.locator(".auth-card .issue").count(), 0);
  });
});

describe("a selection that never answers", () => {
  it(`a newer selection leaves after ${BOUND} ms; its draft fills the box, which is the member's`, async () => {
    await saved("Harbour draft, saved.");
    desk.host.hold({ op: "selectClip", times: 1 });
    await clip("Council vote").click();
    await until(() => desk.host.heldCount() === 1, {
      what: "the selection held",
    });
    await clip("Late cut").click();
    await page.clock.fastForward(BOUND);
    await idle();
    await boxShows("Late cut draft on file");
    await boxIsOpenFor("Late cut draft on file", LATE_CUT);
    assert.equal(clipOf(COUNCIL).draft, "Council draft on file");
  });

  it("a selection whose reload never ends opens the box with its draft", async () => {
    await saved("Harbour draft, saved.");
    desk.host.trickle("bootstrap", { times: 1 });
    await clip("Council vote").click();
    await boxShows("Council draft on file");
    await boxIsOpenFor("Council draft on file", COUNCIL);
  });
});

describe("a save that fails", () => {
  it("before Use on another account: the switch is not made and Setup says why", async () => {
    desk.host.fail("saveComposer", {
      status: 500,
      error: "disk full",
      times: 2,
    });
    await draft().fill("Words the host refuses");
    await useNightAccount();
    await errorBar()
      .filter({
        hasText:
          "The draft could not be saved (disk full); the posting account was not changed.",
      })
      .waitFor();
    assert.equal(desk.host.callsOf("selectAccount").length, 0);
    assert.equal(
      await page.locator(".account-chip select option:checked").textContent(),
      "@DemoDesk",
    );
  });
});

describe("the box's own roads beside them", () => {
  it("a selection after typing saves the typed text first, then shows the new clip's draft", async () => {
    await saved("Harbour draft, saved.");
    await typeAtEnd(" Typed.");
    await clip("Council vote").click();
    await idle();
    await boxShows("Council draft on file");
    assert.equal(clipOf(HARBOUR).draft, "Harbour draft, saved. Typed.");
    const order = desk.host.calls
      .filter((call) => ["saveComposer", "selectClip"].includes(call.op))
      .map((call) => call.op);
    assert.deepEqual(order.slice(-2), ["saveComposer", "selectClip"]);
  });

  it('"Use this" answered at once fills the box and the host\'s draft', async () => {
    await grammarChecked();
    await button("Use this").click();
    await idle();
    await boxShows("Crews are at the harbour.");
    assert.equal(savedDraft(), "Crews are at the harbour.");
  });

  it("an upload fills an untouched box with its draft", async () => {
    await saved("Harbour draft, saved.");
    await upload();
    await idle();
    await boxShows("Council draft on file");
    assert.equal(clipOf(HARBOUR).draft, "Harbour draft, saved.");
  });
});
