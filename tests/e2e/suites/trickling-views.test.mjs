// Views left while their poll's answer never ends (headers, then a blank a
// second), in headless Chromium against the host double: each pass ends with
// its view or its poll's restart, so the page never runs out of connections.
import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, it } from "node:test";
import demo from "../../desk-host/seeds/demo.mjs";
import { until, useDesk } from "../lib/desk.mjs";

const DESK_OFFLINE = "Desk offline — the studio host is not reachable.";
// The Monitors tab's first pass comes this long after the tab opens.
const MONITORS_MS = 4000;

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
  desk.host.state.desk.clips.find(
    (c) => c.path === desk.host.state.desk.selected,
  ).draft;
const asked = (op) => desk.host.callsOf(op).length;
const open = (op) => desk.host.callsOf(op).filter((c) => !c.answered).length;
const tab = (label) =>
  page.locator("nav.topnav button", { hasText: label }).click();

// The page on the desk with its clock in the test's hands, so that each
// poll's turns come only when the test runs the clock.
async function openDesk() {
  const context = await desk.browser.newContext({
    viewport: { width: 1280, height: 900 },
  });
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
}

// Each way of leaving a view, or the tape it watches: `sent` waits for the
// visit's requests (one more of each trickling operation) before it is left.
const ways = {
  // Desk → the tab → Desk.
  visit:
    (label, { wait = 0 } = {}) =>
    async (_visit, sent) => {
      await tab(label);
      if (wait) await page.clock.runFor(wait);
      await sent();
      await tab("Desk");
    },
  // Desk → Setup → Desk.
  setupAndBack: async (_visit, sent = async () => {}) => {
    await tab("Setup");
    await page.locator(".main .tabs").waitFor();
    await tab("Desk");
    await sent();
  },
  // A click on the other clip of the rail (its draft is empty, so none waits to be saved).
  clipClick: async (visit, sent) => {
    await page
      .locator(".rail .clip")
      .nth(visit % 2 === 0 ? 1 : 0)
      .click();
    await sent();
  },
};

const rows = [
  // what trickles, how the view is left, how many times, the visit
  [["ops"], "a tab switch", 6, ways.visit("Ops")],
  [["ops", "opsLogs", "sessions"], "a tab switch", 2, ways.visit("Ops")],
  [["monitors"], "a tab switch", 6, ways.visit("Monitors", { wait: MONITORS_MS })],
  [["stt"], "Setup↔Desk", 5, ways.setupAndBack],
  [["presence"], "Setup↔Desk", 3, ways.setupAndBack],
  [["presence"], "a clip click", 4, ways.clipClick],
  [["tapeJob"], "a clip click", 5, ways.clipClick],
  [["tapeJob"], "Setup↔Desk", 3, ways.setupAndBack],
];

describe("a view left while its poll's answer never ends", () => {
  for (const [ops, how, times, leave] of rows) {
    it(`${ops.join(", ")} trickling, left by ${how} ${times} times: one pass open, then a draft is saved online`, async () => {
      for (const op of ops) desk.host.trickle(op);
      await openDesk();
      for (let visit = 0; visit < times; visit += 1) {
        const before = ops.map(asked);
        await leave(visit, () =>
          until(() => ops.every((op, i) => asked(op) > before[i]), {
            what: `visit ${visit + 1}'s requests`,
          }),
        );
      }
      // The passes of the views left are ended by the page; the one still
      // shown keeps at most its one.
      await until(() => ops.every((op) => open(op) <= 1), {
        what: () =>
          `one open request each; open: ${ops.map((op) => `${op} ${open(op)}`).join(", ")}`,
      });

      // The host answers again: a round trip through Setup ends whatever still trickles.
      desk.host.clearFaults();
      const beats = asked("presence");
      await ways.setupAndBack();
      await until(
        () =>
          desk.host
            .callsOf("presence")
            .slice(beats)
            .filter((c) => c.answered).length >= 2,
        {
          what: "two answered presence beats",
        },
      );
      await draft().fill("typed after the visits");
      await draft().blur();
      await until(() => savedDraft() === "typed after the visits", {
        what: "the draft's save",
      });
      assert.equal(await page.getByText(DESK_OFFLINE).count(), 0);
    });
  }
});
