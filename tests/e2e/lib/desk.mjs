// What the desk suites share: the host double and Chromium for a whole suite,
// a signed-in page on the desk, and reading what a press sent to the host.
import assert from "node:assert/strict";
import { after, before } from "node:test";
import { installBridge, launchChromium } from "./browser.mjs";
import { startHost } from "./desk-host.mjs";

export { until } from "./wait.mjs";

// Starts the host double (with `seed`) and Chromium before the suite's first
// test and ends both after its last. The suite reads `desk.host` and
// `desk.browser` once its tests run.
export function useDesk({ seed } = {}) {
  const desk = { host: null, browser: null };
  before(async () => {
    desk.host = await startHost({ seed });
    desk.browser = await launchChromium();
  });
  after(async () => {
    await desk.browser?.close();
    await desk.host?.close();
  });
  return desk;
}

// A page on the desk opened as the splash page opens it (no intro), signed in
// as the demo's studio member unless `signIn` is false. `bridge` puts the
// stand-in for the window's bridge in place; its calls land in `calls`, and
// the page's uncaught errors in `errors`. `clock` installs the page's own
// clock before it loads, for the test to move on instead of sleeping.
export async function openDesk(
  desk,
  { viewport = { width: 1280, height: 900 }, bridge, signIn = true, clock = false, ...contextOptions } = {},
) {
  const context = await desk.browser.newContext({ viewport, ...contextOptions });
  const calls = [];
  if (bridge) await installBridge(context, bridge, (cmd, args) => calls.push([cmd, args]));
  if (signIn) {
    const login = await context.request.post(`${desk.host.url}/api/login`, {
      data: { handle: "ed", password: "demo-desk" },
    });
    assert.equal(login.status(), 200);
  }
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (err) => errors.push(String(err)));
  if (clock) await page.clock.install();
  await page.goto(`${desk.host.url}/?from=splash`);
  return { context, page, calls, errors };
}

// The requests the host took since `mark` (an index into its call log), as
// [method, path, body]: the page's reloads, polls and presence beats (every
// GET and "presence") left out; a body that was not logged is null.
export function sentSince(host, mark) {
  return host.calls
    .slice(mark)
    .filter((c) => c.method !== "GET" && c.op !== "presence")
    .map((c) => [c.method, c.path, c.body === null ? null : JSON.parse(c.body)]);
}
