// Long unbroken words from the host (an address, a monitor's label and error,
// the Setup tab's names and addresses) at the window's smallest size
// (1100×700), in headless Chromium against the host double: they wrap inside
// their cards, and no page grows wider than the window.
import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, it } from "node:test";
import demo from "../../desk-host/seeds/demo.mjs";
import { openDesk, useDesk } from "../lib/desk.mjs";

const WIDTH = 1100;
const WORD = "w".repeat(2_000);
const desk = useDesk({ seed: { ...demo, settings: { connections: { xai: "connected" } } } });
let opened;
let page;

beforeEach(() => desk.host.reset());
afterEach(async () => {
  const errors = opened?.errors ?? [];
  await opened?.context.close();
  opened = null;
  assert.deepEqual(errors, []);
});

async function open() {
  opened = await openDesk(desk, { viewport: { width: WIDTH, height: 700 } });
  page = opened.page;
  await page.locator("header.topbar nav.topnav").waitFor();
}

const tab = (name) => page.locator(".topnav button", { hasText: name }).click();

// How wide the page and its scrolling work area are, and every text that
// holds the word: where its letters end against the card (or row) it stands in.
function layout() {
  return page.evaluate((start) => {
    const out = [];
    const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walk.nextNode(); node; node = walk.nextNode()) {
      if (!node.textContent.includes(start) || node.parentElement.closest("header.topbar")) continue;
      const el = node.parentElement;
      const box = el.closest(".card, .mon-row, .row, .issue") ?? document.body;
      const range = document.createRange();
      range.selectNodeContents(node);
      const r = range.getBoundingClientRect();
      const b = box.getBoundingClientRect();
      out.push({
        what: `${el.tagName.toLowerCase()}.${el.className} in .${box.className}`,
        inside: r.left >= b.left - 1 && r.right <= b.right + 1 && b.right <= innerWidth + 1,
      });
    }
    const main = document.querySelector(".workspace > .main, .workspace .main");
    return {
      page: document.documentElement.scrollWidth,
      work: main ? main.scrollWidth - main.clientWidth : 0,
      words: out,
    };
  }, WORD.slice(0, 200));
}

async function fitsAt(what) {
  const { page: width, work, words } = await layout();
  assert.ok(words.length > 0, `no long word shown in ${what}`);
  for (const word of words) assert.ok(word.inside, `${word.what} runs out of its box in ${what}`);
  assert.equal(width, WIDTH, `${what} is ${width} px wide`);
  assert.equal(work, 0, `${what}'s work area scrolls ${work} px sideways`);
}

describe("long words at 1100×700", () => {
  it("wrap in the Ops tab's Host card", async () => {
    desk.host.patch("ops", { "host.bind": WORD, "tools.node.version": WORD });
    await open();
    await tab("Ops");
    await page.locator(".card", { hasText: WORD.slice(0, 50) }).first().waitFor();
    await fitsAt("Ops");
  });

  it("wrap in a monitor's row, label and error alike", async () => {
    const monitor = { id: "m1", label: WORD, enabled: true, last_error: WORD, last_run: "" };
    desk.host.patch("bootstrap", { monitors: [monitor] });
    desk.host.patch("monitors", { monitors: [monitor] });
    await open();
    await tab("Monitors");
    await page.locator(".mon-row").first().waitFor();
    await fitsAt("Monitors");
  });

  for (const section of ["accounts", "members", "connections", "app"]) {
    it(`wrap in the Setup tab's ${section} cards`, async () => {
      desk.host.patch("bootstrap", {
        "workspace.name": WORD,
        "accounts.0.handle": WORD,
        "accounts.0.name": WORD,
        "users.0.display": WORD,
        "users.0.handle": WORD,
        "connections.0.label": WORD,
        "connections.0.detail": WORD,
        "connections.0.use": WORD,
        "desk.public_desk_url": WORD,
        "desk.lan_urls": [WORD],
        "desk.lan": true,
      });
      await open();
      await tab("Setup");
      await page.getByRole("button", { name: section, exact: true }).click();
      await page.locator(".card").first().waitFor();
      await fitsAt(`Setup ${section}`);
    });
  }
});
