// Drives the splash page in Chromium: records its status line and the
// bridge calls, and waits for its hand-over to a desk.
import assert from "node:assert/strict";
import { installBridge } from "./browser.mjs";
import { until } from "./wait.mjs";

export const DEFAULT_DESK = "http://127.0.0.1:7461";

// Opens the splash page of `pages` (a host double serving dist/) in a fresh
// context. `bridge` is undefined for a plain browser, else the stand-in's answers.
export async function openSplash(browser, pages, { bridge, storage, beforeOpen } = {}) {
  const context = await browser.newContext();
  const statuses = [];
  const calls = [];
  const navigations = [];
  await context.exposeBinding("__status", (_source, text) => statuses.push(text));
  await context.exposeBinding("__started", (_source, t) => (run.t0 = t));
  if (bridge !== undefined) {
    await installBridge(context, bridge, (cmd, args) => calls.push([cmd, args]));
  }
  await context.addInitScript(() => {
    if (location.pathname !== "/splash.html") return;
    window.__started(Date.now());
    let last = null;
    new MutationObserver(() => {
      const text = document.getElementById("status")?.textContent ?? null;
      // The parser may insert the line before its text: an empty line is no status.
      if (text !== null && text !== "" && text !== last) {
        last = text;
        window.__status(text);
      }
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  const page = await context.newPage();
  page.on("request", (req) => {
    if (req.isNavigationRequest() && req.frame() === page.mainFrame()) {
      navigations.push({ url: req.url(), at: Date.now() });
    }
  });
  if (storage !== undefined) {
    // Local storage belongs to the splash page's origin: set it from a page there.
    await page.goto(pages.url + "/brand/mark.svg");
    await page.evaluate((value) => localStorage.setItem("talvern_desk", value), storage);
  }
  await beforeOpen?.(page);
  const run = { context, page, pages, statuses, calls, navigations, t0: 0 };
  navigations.length = 0;
  await page.goto(pages.url + "/splash.html", { waitUntil: "commit" });
  return run;
}

// Waits for the navigation away from the splash page and gives it.
export async function handOver(run) {
  const away = () => run.navigations.find((n) => !n.url.endsWith("/splash.html"));
  await until(away, { what: () => `a hand-over; statuses: ${run.statuses.join(" | ")}` });
  const nav = away();
  return { url: nav.url, after: nav.at - run.t0 };
}

// Waits until the status texts shown so far, as `pick` reads them, are
// `expected`, and asserts them; the texts reach this process a little after
// the page shows them.
export async function statusesShown(run, expected, pick = (all) => all) {
  const same = () => JSON.stringify(pick(run.statuses)) === JSON.stringify(expected);
  await until(same, { what: () => `statuses ${JSON.stringify(expected)}` }).catch(() => {});
  assert.deepEqual(pick(run.statuses), expected);
}

// The splash page's stored desk, read from another page of its origin.
export async function storedDesk(run) {
  const page = await run.context.newPage();
  try {
    await page.goto(run.pages.url + "/brand/mark.svg");
    return await page.evaluate(() => localStorage.getItem("talvern_desk"));
  } finally {
    await page.close();
  }
}
