// Drafting in the Desk tab, in headless Chromium against the host double:
// grammar and its fixes, composed drafts, Send to X right after an edit, and
// the agent's chat.
import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, it } from "node:test";
import demo from "../../desk-host/seeds/demo.mjs";
import { openDesk, sentSince, until, useDesk } from "../lib/desk.mjs";

const desk = useDesk({
  seed: { ...demo, settings: { connections: { xai: "connected" } } },
});
let context;
let page;
let errors = [];

beforeEach(async () => {
  desk.host.reset();
  ({ context, page, errors } = await openDesk(desk));
  await page.waitForSelector(".draft-pane textarea.body");
});
afterEach(async () => {
  await context?.close();
  assert.deepEqual(errors, []);
});

const draft = () => page.locator(".draft-pane textarea.body");
const button = (name) => page.getByRole("button", { name, exact: true });
const savedDraft = () =>
  desk.host.state.desk.clips.find((c) => c.path === desk.host.state.desk.selected).draft;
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
    desk.host.delay("saveComposer", 600, { times: 1 });
    await draft().fill("Fire out at the harbour, crews stay overnight.");
    await button("Send to X").click();
    await until(() => desk.host.callsOf("copy").length === 1);
    await idle();
    assert.deepEqual(
      desk.host.state.sent.map((s) => s.body),
      ["Fire out at the harbour, crews stay overnight."],
    );
    const order = desk.host.calls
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

// Every control of the draft and agent panes: a row presses one control and
// checks the requests it sent (reloads, polls and presence beats left out)
// and what the view shows after.
const TEXT = "Crews are are at teh harbour";
const CONTROLS = [
  {
    name: "leaving the draft saves it",
    press: async () => {
      await draft().fill(TEXT);
      await draft().blur();
    },
    sends: [["POST", "/api/composer", { body: TEXT }]],
    shows: () => until(() => savedDraft() === TEXT),
  },
  {
    name: "Grammar",
    before: () => draft().fill(TEXT),
    press: () => button("Grammar").click(),
    sends: [
      ["POST", "/api/composer", { body: TEXT }],
      ["POST", "/api/composer/grammar", { body: TEXT }],
    ],
    shows: () => page.locator("pre.revised", { hasText: "Crews are at the harbour." }).waitFor(),
  },
  {
    name: "Apply on a finding",
    before: async () => {
      await draft().fill(TEXT);
      await button("Grammar").click();
      await page.locator("pre.revised").waitFor();
    },
    press: () =>
      page.locator(".draft-pane .issue:not(:has(pre))").first().getByRole("button", { name: "Apply" }).click(),
    // The whole finding as the bootstrap gave it.
    sends: () => [
      [
        "POST",
        "/api/composer/apply-issue",
        { issue: desk.host.callsOf("applyIssue").map((c) => JSON.parse(c.body).issue)[0] },
      ],
    ],
    check: () =>
      assert.deepEqual(
        Object.entries(JSON.parse(desk.host.callsOf("applyIssue")[0].body).issue).filter(([k]) =>
          ["from", "to"].includes(k),
        ),
        [
          ["from", "are are"],
          ["to", "are"],
        ],
      ),
    shows: () =>
      page.waitForFunction(
        () => document.querySelector(".draft-pane textarea").value === "Crews are at teh harbour",
      ),
  },
  {
    name: "Use this on the revised text",
    before: async () => {
      await draft().fill(TEXT);
      await button("Grammar").click();
      await page.locator("pre.revised").waitFor();
    },
    press: () => button("Use this").click(),
    sends: [["POST", "/api/composer/apply-revised", {}]],
    shows: () =>
      page.waitForFunction(
        () => document.querySelector(".draft-pane textarea").value === "Crews are at the harbour.",
      ),
  },
  {
    name: "Compose",
    before: () => draft().fill("Fire at the harbour. Nobody was hurt."),
    press: () => button("Compose").click(),
    sends: [
      ["POST", "/api/composer", { body: "Fire at the harbour. Nobody was hurt." }],
      [
        "POST",
        "/api/composer/propose",
        { body: "Fire at the harbour. Nobody was hurt.", notes: "", style: "medium" },
      ],
    ],
    shows: () => page.locator(".proposals .proposal").first().waitFor(),
  },
  {
    name: "Use on a proposal",
    before: async () => {
      await draft().fill("Fire at the harbour. Nobody was hurt.");
      await button("Compose").click();
      await page.locator(".proposals .proposal").nth(1).waitFor();
    },
    press: () => page.locator(".proposals .proposal").nth(1).getByRole("button", { name: "Use" }).click(),
    sends: [["POST", "/api/composer", { body: "Fire at the harbour." }]],
    shows: async () => {
      assert.equal(await draft().inputValue(), "Fire at the harbour.");
      await until(() => savedDraft() === "Fire at the harbour.");
    },
  },
  {
    name: "Send to X",
    before: () => draft().fill("Fire out."),
    press: () => button("Send to X").click(),
    sends: [
      ["POST", "/api/composer", { body: "Fire out." }],
      ["POST", "/api/composer/copy", {}],
    ],
    shows: () => until(() => desk.host.state.sent.length === 1),
  },
  {
    name: "Send in the agent pane",
    before: async () => {
      await draft().fill("Fire at the harbour. Crews stay overnight.");
      await page.locator("textarea.agent-in").fill("make it shorter");
      // Leaving the draft saved it; that save is not the press's.
      await until(() => savedDraft() === "Fire at the harbour. Crews stay overnight.");
    },
    press: () => button("Send").click(),
    sends: [["POST", "/api/agent/chat", { prompt: "make it shorter", mode: "chat" }]],
    shows: async () => {
      await page.locator(".thread .bubble.assistant").waitFor();
      assert.equal(await draft().inputValue(), "Fire at the harbour.");
    },
  },
];

describe("every control of the drafts", () => {
  for (const row of CONTROLS) {
    it(row.name, async () => {
      await row.before?.();
      const mark = desk.host.calls.length;
      await row.press();
      await row.shows();
      await idle();
      assert.deepEqual(sentSince(desk.host, mark), typeof row.sends === "function" ? row.sends() : row.sends);
      row.check?.();
    });
  }
});
