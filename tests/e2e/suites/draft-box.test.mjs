// Who writes the draft box, in headless Chromium against the host double: a
// visit to the box that changes nothing while an answer is on its way, text
// typed while the box changes hands, sign-out with a save still waiting, and a
// bootstrap that does not name its member.
import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, it } from "node:test";
import demo from "../../desk-host/seeds/demo.mjs";
import { openDesk, until, useDesk } from "../lib/desk.mjs";
import { CHECKED, DRAFT_SEED, draftBox } from "../lib/draftBox.mjs";

const HARBOUR = "var/dvr/harbour-dvr.mp4";
const COUNCIL = "var/uploads/council-upload.mp4";

// Two members who sign in with a password, two active posting accounts.
const desk = useDesk({
  seed: {
    ...DRAFT_SEED,
    users: [demo.users[0], { ...demo.users[1], password: "ann-desk-1" }],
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
  desk.host.release();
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
const alert = () => page.locator(".draft-pane [role=alert]");
const savesSince = (mark) =>
  desk.host
    .callsOf("saveComposer")
    .slice(mark)
    .map((call) => JSON.parse(call.body).body);

// The actions whose answer brings the draft; the host does the work at once
// and its answer waits until the member has been in the box.
const ANSWERED = [
  {
    name: '"Use this"',
    op: "applyRevised",
    prepare: grammarChecked,
    start: CHECKED,
    press: () => button("Use this").click(),
    answer: "Crews are at the harbour.",
  },
  {
    name: '"Apply"',
    op: "applyIssue",
    prepare: grammarChecked,
    start: CHECKED,
    press: () =>
      page
        .locator(".draft-pane .issue:not(:has(pre))")
        .first()
        .getByRole("button", { name: "Apply" })
        .click(),
    answer: "Crews are at teh harbour",
  },
  {
    name: 'the agent\'s "tighten it"',
    op: "chat",
    prepare: () => saved("Fire at the harbour. Crews stay overnight."),
    start: "Fire at the harbour. Crews stay overnight.",
    press: async () => {
      await page.locator("textarea.agent-in").fill("tighten it");
      await page.locator("textarea.agent-in").press("Enter");
    },
    ended: () => page.locator(".thread .bubble.assistant").waitFor(),
    answer: "Fire at the harbour.",
  },
];

const VISITS = [
  {
    name: "a click into the box and out",
    visit: async () => {
      await draft().focus();
      await draft().blur();
    },
  },
  {
    name: "a word typed and undone",
    visit: async () => {
      await typeAtEnd(" now");
      for (let i = 0; i < " now".length; i += 1)
        await page.keyboard.press("Backspace");
      await draft().blur();
    },
  },
  {
    name: "a sentence typed",
    visit: async () => {
      await typeAtEnd(" Nobody was hurt.");
      await draft().blur();
    },
    typed: " Nobody was hurt.",
  },
];

describe("leaving the box while an action's answer is on its way", () => {
  for (const row of ANSWERED) {
    for (const visit of VISITS) {
      const outcome = visit.typed
        ? "saves the typed text, which stays"
        : "sends nothing, and the answer's draft fills the box";
      it(`${row.name}, then ${visit.name}: ${outcome}`, async () => {
        await row.prepare();
        const mark = desk.host.callsOf("saveComposer").length;
        desk.host.hold({ op: row.op, times: 1, made: true });
        await row.press();
        await until(() => desk.host.heldCount() === 1, {
          what: `${row.op} held`,
        });
        await visit.visit();
        const reloads = desk.host.callsOf("bootstrap").length;
        desk.host.release();
        if (row.ended) await row.ended();
        else await until(() => desk.host.callsOf("bootstrap").length > reloads);
        await idle();
        const want = visit.typed ? row.start + visit.typed : row.answer;
        await boxShows(want);
        await until(() => savedDraft() === want, {
          what: () =>
            `the host's draft ${JSON.stringify(want)}, not ${JSON.stringify(savedDraft())}`,
        });
        if (!visit.typed) assert.deepEqual(savesSince(mark), []);
        assert.equal(await alert().count(), 0);
      });
    }
  }
});

// The requests that move the box to another draft, answered only once the
// member has tried to type; the host does the work at once. `after`: the draft
// the box shows then (the double keeps one draft per clip, whatever the account).
const HAND_OVERS = [
  {
    name: "a clip selection",
    op: "selectClip",
    start: () =>
      page.locator(".rail .clip", { hasText: "Council vote" }).click(),
    why: "The box waits for the selected clip's draft.",
    after: "Council draft on file",
  },
  {
    name: "an upload",
    op: "uploadClip",
    start: upload,
    why: "The box waits for the uploaded clip's draft.",
    after: "Council draft on file",
  },
  {
    name: "Use on another account",
    op: "selectAccount",
    start: useNightAccount,
    back: () => button("Desk").click(),
    why: "The box waits while the posting account changes.",
    after: "Harbour draft, saved.",
  },
];

describe("while the box changes hands", () => {
  for (const row of HAND_OVERS) {
    for (const typing of [true, false]) {
      const outcome = typing
        ? "the box takes no typing and says why; each draft keeps its own text"
        : "the new draft's text fills the untouched box";
      it(`${row.name}: ${outcome}`, async () => {
        await saved("Harbour draft, saved.");
        clipOf(COUNCIL).draft = "Council draft on file";
        const mark = desk.host.callsOf("saveComposer").length;
        desk.host.hold({ op: row.op, times: 1, made: true });
        await row.start();
        await until(() => desk.host.heldCount() === 1, {
          what: `${row.op} held`,
        });
        await row.back?.();
        if (typing) {
          await typeAtEnd(" typed during the wait");
          await draft().blur();
          assert.equal(await draft().inputValue(), "Harbour draft, saved.");
          assert.equal(await why().textContent(), row.why);
        }
        desk.host.release();
        await idle();
        await boxShows(row.after);
        assert.equal(await why().count(), 0);
        assert.equal(clipOf(HARBOUR).draft, "Harbour draft, saved.");
        assert.equal(clipOf(COUNCIL).draft, "Council draft on file");
        assert.deepEqual(savesSince(mark), []);
        // The box is the member's again, for the draft it now shows.
        await typeAtEnd(" More.");
        await draft().blur();
        await until(() => savedDraft() === `${row.after} More.`);
      });
    }
  }

  it("Use on another account waits for the draft's save on its way, then switches", async () => {
    desk.host.hold({ op: "saveComposer", times: 1 });
    await draft().fill("Words on their way");
    await draft().blur();
    await until(() => desk.host.heldCount() === 1);
    await useNightAccount();
    await button("Desk").click();
    assert.equal(await draft().inputValue(), "Words on their way");
    assert.equal(
      await why().textContent(),
      "The box waits while the posting account changes.",
    );
    // Nothing that works on the draft may start while the account changes.
    assert.equal(await button("Send to X").isDisabled(), true);
    desk.host.release();
    await page.waitForFunction(
      () =>
        document.querySelector(".account-chip select option:checked")
          ?.textContent === "@DemoNight",
    );
    await idle();
    assert.equal(savedDraft(), "Words on their way");
    assert.equal(await draft().inputValue(), "Words on their way");
    const order = desk.host.calls
      .filter((call) => ["saveComposer", "selectAccount"].includes(call.op))
      .map((call) => call.op);
    assert.deepEqual(order, ["saveComposer", "selectAccount"]);
  });
});

describe("sign-out with a save waiting", () => {
  for (const outcome of ["lands", "fails"]) {
    it(`sends the waiting save before signing out, when it ${outcome}`, async () => {
      desk.host.hold({ op: "saveComposer", times: 1 });
      await draft().fill("First words");
      await draft().blur();
      await until(() => desk.host.heldCount() === 1);
      await typeAtEnd(" and the last ones");
      await draft().blur();
      if (outcome === "fails")
        desk.host.fail("saveComposer", {
          status: 500,
          error: "disk full",
          times: 2,
        });
      await button("Sign out").click();
      assert.equal(
        await why().textContent(),
        "The box waits while you sign out.",
      );
      desk.host.release();
      await page.locator(".auth-card").waitFor();
      const ops = desk.host.calls
        .filter((call) => ["saveComposer", "logout"].includes(call.op))
        .map((call) =>
          call.op === "logout" ? "logout" : JSON.parse(call.body).body,
        );
      assert.deepEqual(ops, [
        "First words",
        "First words and the last ones",
        "logout",
      ]);
      const want = outcome === "lands" ? "First words and the last ones" : "";
      assert.equal(clipOf(HARBOUR).draft, want);
    });
  }
});

// A bootstrap whose member id cannot be read names no draft: the text whose
// save failed never carries into the next member's load.
const MEMBER_IDS = [
  { name: "a member id", patch: null },
  { name: "a member id of null", patch: { "user.id": null } },
  { name: "a member id that is an object", patch: { "user.id": {} } },
];

describe("the next member's load on the same page", () => {
  for (const row of MEMBER_IDS) {
    it(`with ${row.name}: shows their own draft, never the text whose save failed`, async () => {
      if (row.patch) {
        desk.host.patch("bootstrap", row.patch);
        await button("Sync").click();
        await idle();
      }
      desk.host.fail("saveComposer", {
        status: 500,
        error: "disk full",
        times: 1,
      });
      await draft().fill("Ed's words, not on the host");
      await draft().blur();
      await alert().filter({ hasText: "disk full" }).waitFor();
      // Ann signs in elsewhere in the same browser: the page's next load is hers.
      const login = await context.request.post(`${desk.host.url}/api/login`, {
        data: { handle: "ann", password: "ann-desk-1" },
      });
      assert.equal(login.status(), 200);
      clipOf(HARBOUR).draft = "Ann's draft on file";
      await button("Sync").click();
      await idle();
      await boxShows("Ann's draft on file");
      assert.equal(await alert().count(), 0);
      const mark = desk.host.callsOf("saveComposer").length;
      await button("Send to X").click();
      await until(() => desk.host.state.sent.length === 1);
      assert.deepEqual(
        desk.host.state.sent.map((sent) => sent.body),
        ["Ann's draft on file"],
      );
      assert.deepEqual(savesSince(mark), []);
    });
  }
});
