// The desk page's top bar with long host texts at the window's smallest size
// (1100×700), in headless Chromium against the host double: the chips give
// way with an ellipsis and carry their whole text in the title, and every
// control stays in the window.
import assert from "node:assert/strict";
import { afterEach, describe, it } from "node:test";
import demo from "../../desk-host/seeds/demo.mjs";
import { openDesk, useDesk } from "../lib/desk.mjs";

const WIDTH = 1100;
const desk = useDesk();
let opened;

afterEach(async () => {
  const errors = opened?.errors ?? [];
  await opened?.context.close();
  opened = null;
  assert.deepEqual(errors, []);
});

// The demo desk with a posting account handle and a member's display of the given lengths.
function seedTexts(handle, display) {
  desk.host.unseed();
  desk.host.seed({
    ...demo,
    users: demo.users.map((u) => (u.handle === "ed" ? { ...u, display } : u)),
    accounts: [{ handle, name: "Long" }],
    settings: { connections: { xai: "connected" } },
  });
  desk.host.reset();
}

async function topBar(page) {
  await page.locator("header.topbar nav.topnav").waitFor();
  return page.evaluate(() => {
    const bar = document.querySelector("header.topbar");
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return [Math.round(r.left), Math.round(r.right)];
    };
    const chip = (el) => ({
      text: el.textContent,
      title: el.title,
      cut: el.scrollWidth > el.clientWidth,
    });
    return {
      page: document.documentElement.scrollWidth,
      controls: [".mark", ".topnav button", ".account-chip", ".user-chip", ".btn"].flatMap((s) =>
        [...bar.querySelectorAll(s)].map((el) => [s, el.textContent.slice(0, 12), ...box(el)]),
      ),
      account: chip(bar.querySelector(".account-chip > span:last-child")),
      user: chip(bar.querySelector(".user-chip")),
    };
  });
}

describe("the top bar at 1100×700", () => {
  for (const [name, handle, display] of [
    ["an 80-character handle and display", "h".repeat(80), "D".repeat(80)],
    ["a 2,000-character handle and display", "h".repeat(2000), "D".repeat(2000)],
  ]) {
    it(`keeps every control in view with ${name}, the whole texts in the titles`, async () => {
      seedTexts(handle, display);
      opened = await openDesk(desk, { viewport: { width: WIDTH, height: 700 } });
      const bar = await topBar(opened.page);
      assert.equal(bar.page, WIDTH);
      for (const [what, text, left, right] of bar.controls) {
        assert.ok(left >= 0 && right <= WIDTH, `${what} "${text}" at ${left}..${right}`);
      }
      assert.deepEqual(bar.account, { text: "@" + handle, title: "@" + handle, cut: true });
      assert.deepEqual(bar.user, { text: display, title: display, cut: true });
    });
  }

  it("shows short texts whole, without cutting them", async () => {
    seedTexts("DemoDesk", "Ed Marlow");
    opened = await openDesk(desk, { viewport: { width: WIDTH, height: 700 } });
    const bar = await topBar(opened.page);
    assert.deepEqual(bar.account, { text: "@DemoDesk", title: "@DemoDesk", cut: false });
    assert.deepEqual(bar.user, { text: "Ed Marlow", title: "Ed Marlow", cut: false });
  });
});
