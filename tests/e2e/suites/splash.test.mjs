// The splash page in Chromium against the host double on 127.0.0.1:7461 (the
// page's default desk), with and without a stand-in for the bridge object.
import assert from "node:assert/strict";
import { after, afterEach, before, describe, it } from "node:test";
import { launchChromium } from "../lib/browser.mjs";
import { startHost, startPages } from "../lib/desk-host.mjs";
import { DEFAULT_DESK, handOver, openSplash, statusesShown, storedDesk } from "../lib/splash.mjs";
import { until } from "../lib/wait.mjs";

let browser;
let pages; // serves the splash page from an origin of its own
let studio; // the desk on 127.0.0.1:7461
let other; // a second desk on a free port
const runs = [];

async function startStudio() {
  studio ??= await startHost({ port: 7461 });
}
async function stopStudio() {
  await studio?.close();
  studio = null;
}
async function open(options) {
  const run = await openSplash(browser, pages, options);
  runs.push(run);
  return run;
}

before(async () => {
  browser = await launchChromium();
  pages = await startPages();
  other = await startHost();
});
after(async () => {
  await browser?.close();
  await Promise.all([pages?.close(), other?.close(), stopStudio()]);
});
afterEach(async () => {
  for (const run of runs.splice(0)) await run.context.close();
  studio?.reset();
  other.reset();
});

describe("without a bridge", () => {
  it("starts on a studio desk: status texts in order, hand-over after 2,400 ms", async () => {
    await startStudio();
    // The page's clock stands still until the desk is found; how long the
    // page waits before it hands over is then read on that clock alone.
    let leftAt = null;
    const run = await open({
      beforeOpen: async (page) => {
        await page.clock.install();
        await page.clock.pauseAt(Date.now());
        await page.exposeBinding("__leaving", (_source, t) => (leftAt ??= t));
        await page.addInitScript(() => {
          if (location.pathname !== "/splash.html") return;
          const start = Date.now();
          addEventListener("beforeunload", () => window.__leaving(Date.now() - start));
        });
      },
    });
    await statusesShown(run, ["Opening desk…", "Starting desk…", "Desk ready"]);
    await run.page.clock.runFor(2399);
    await run.page.clock.runFor(1);
    const { url } = await handOver(run);
    assert.equal(url, `${DEFAULT_DESK}/?from=splash`);
    await until(() => leftAt !== null, { what: "the page's leaving time" });
    assert.ok(leftAt >= 2400, `left after ${leftAt} ms of the page's clock`);
    await run.page.waitForURL(`${DEFAULT_DESK}/?from=splash`);
    await run.page.goBack();
    assert.ok(!run.page.url().endsWith("/splash.html"), "went back to the splash page");
    const health = studio.callsOf("session");
    assert.ok(health.length >= 1);
    assert.equal(health[0].headers.cookie, false);
  });

  it("falls back to the studio desk when the stored desk does not answer", async () => {
    await startStudio();
    const run = await open({ storage: "http://127.0.0.3:7461/" });
    const { url } = await handOver(run);
    assert.equal(url, `${DEFAULT_DESK}/?from=splash`);
    await statusesShown(run, ["Studio desk ready"], (all) => all.slice(-1));
    assert.equal(await storedDesk(run), "http://127.0.0.3:7461/");
  });

  it("goes offline after 20 passes, then checks and remembers a typed address", async () => {
    await stopStudio();
    const run = await open();
    const { page } = run;
    await page.waitForSelector("#ask.on", { timeout: 120_000 });
    assert.equal(await page.textContent("#status"), "Desk is offline");
    await statusesShown(run, ["Opening desk…", "Starting desk…", "Desk is offline"]);
    assert.ok(await page.isVisible("#skip"));

    await page.fill("#desk", "http://127.0.0.3:7461");
    await page.click("#ask button");
    await page.waitForFunction(
      () => document.getElementById("status").textContent === "Cannot reach that desk.",
    );
    assert.equal(await storedDesk(run), null);

    await page.fill("#desk", `  ${other.url}/ `);
    await page.click("#ask button");
    const { url } = await handOver(run);
    assert.equal(url, `${other.url}/?from=splash`);
    await statusesShown(run, true, (all) => all.includes("Connecting…"));
    assert.deepEqual(
      other.callsOf("session").map((c) => c.path),
      ["/api/session"], // "//api/session" as sent; the double folds the slashes
    );
    assert.equal(await storedDesk(run), other.url);
  });

  it("tries the studio desk for an empty field and remembers it", async () => {
    await startStudio();
    studio.fail("session", { status: 503, error: "starting" });
    const run = await open();
    const { page } = run;
    await page.waitForSelector("#ask.on", { timeout: 120_000 });
    studio.clearFaults();
    await page.fill("#desk", "   ");
    await page.click("#ask button");
    const { url } = await handOver(run);
    assert.equal(url, `${DEFAULT_DESK}/?from=splash`);
    await page.waitForURL(`${DEFAULT_DESK}/?from=splash`);
    assert.equal(await storedDesk(run), DEFAULT_DESK);
  });
});

// What the page did with its health requests to `desk`, in the order the
// page saw it: "sent", "answered", or "failed" with the browser's reason.
function healthLog(desk) {
  const log = [];
  const mine = (req) => req.url().startsWith(`${desk.url}/`) && req.url().endsWith("/api/session");
  const watch = (page) => {
    page.on("request", (req) => mine(req) && log.push("sent"));
    page.on("response", (res) => mine(res.request()) && log.push("answered"));
    page.on("requestfailed", (req) => mine(req) && log.push(`failed ${req.failure()?.errorText}`));
  };
  return { log, watch };
}

describe("passes and time-outs", () => {
  it("makes 20 passes, one health request to each desk per pass, each after the last one's answer", async () => {
    await stopStudio();
    other.fail("session", { status: 503, error: "starting" });
    const health = healthLog(other);
    const run = await open({ storage: other.url, beforeOpen: health.watch });
    await run.page.waitForSelector("#ask.on", { timeout: 120_000 });
    assert.equal(await run.page.textContent("#status"), "Desk is offline");
    assert.equal(other.callsOf("session").length, 20);
    await until(() => health.log.length === 40, { what: () => `the answers: ${health.log}` });
    assert.deepEqual(health.log, Array(20).fill(["sent", "answered"]).flat());
  });

  it("pauses 400 ms between passes", async () => {
    await stopStudio();
    other.fail("session", { status: 503, error: "starting" });
    const run = await open({
      storage: other.url,
      beforeOpen: async (page) => {
        // The page's clock stands still: only runFor moves its timers on.
        await page.clock.install();
        await page.clock.pauseAt(Date.now());
        await page.addInitScript(() => {
          // Counts the page's requests, and those settled: the page's own
          // steps after a settled request run before the next task.
          const send = window.fetch;
          window.__fetches = 0;
          window.__settled = 0;
          window.fetch = function (...args) {
            window.__fetches += 1;
            const answer = send.apply(this, args);
            answer.then(
              () => (window.__settled += 1),
              () => (window.__settled += 1),
            );
            return answer;
          };
        });
      },
    });
    const fetches = () => run.page.evaluate(() => window.__fetches);
    // The first pass: the stored desk (refused by 503), then the studio desk (not listening).
    await until(async () => (await run.page.evaluate(() => window.__settled)) === 2, {
      what: "the first pass",
    });
    assert.equal(await fetches(), 2);
    await run.page.clock.runFor(399);
    assert.equal(await fetches(), 2);
    await run.page.clock.runFor(1);
    await until(async () => (await fetches()) >= 3, { what: "the second pass" });
  });

  it("gives up on a health request after 1.2 s and tries again", async () => {
    await stopStudio();
    // The first request is held far past the suite's wait: only a page that
    // gives it up ever tries again and hands over.
    other.delay("session", 120_000, { times: 1 });
    const health = healthLog(other);
    const run = await open({ storage: other.url, beforeOpen: health.watch });
    const { url } = await handOver(run);
    assert.equal(url, `${other.url}/?from=splash`);
    // The page ended the first request itself, then sent a second one.
    await until(() => health.log.length >= 3, { what: () => `the requests: ${health.log}` });
    assert.deepEqual(health.log.slice(0, 3), ["sent", "failed net::ERR_ABORTED", "sent"]);
    assert.equal(other.callsOf("session")[0].answered, true);
  });
});

describe("addresses that are not a desk", () => {
  it("refuses addresses without http or https in the form and on Skip, storing nothing", async () => {
    await stopStudio();
    const run = await open();
    const { page } = run;
    await page.waitForSelector("#ask.on", { timeout: 120_000 });
    const status = (text) =>
      page.waitForFunction(
        (text) => document.getElementById("status").textContent === text,
        text,
      );
    // Opening an address starts with its health request or a navigation, and
    // a stored one with the page's storage: none of them may happen.
    const probes = [];
    page.on("request", (req) => {
      if (!req.url().startsWith(`${pages.url}/brand/`)) probes.push(req.url());
    });
    await page.evaluate(() => {
      const set = Storage.prototype.setItem;
      window.__stored = [];
      Storage.prototype.setItem = function (key, value) {
        window.__stored.push([key, value]);
        return set.call(this, key, value);
      };
    });
    for (const typed of [
      "127.0.0.1:7461",
      "studio.quenlow-mesh.ts.net",
      "/api",
      "ftp://127.0.0.1:7461",
    ]) {
      await page.fill("#desk", typed);
      await page.click("#ask button");
      await status("Cannot reach that desk.");
      await page.evaluate(() => (document.getElementById("status").textContent = ""));
      await page.click("#skip");
      await status("Cannot reach that desk.");
    }
    assert.deepEqual(probes, []);
    assert.deepEqual(await page.evaluate(() => window.__stored), []);
    assert.equal(await storedDesk(run), null);
    assert.deepEqual(run.navigations.filter((n) => !n.url.endsWith("/splash.html")), []);
    assert.ok(page.url().endsWith("/splash.html"));
  });

  it("passes over a saved address that is not a desk to the studio desk", async () => {
    await startStudio();
    const run = await open({ storage: "127.0.0.1:7461" });
    const { url } = await handOver(run);
    assert.equal(url, `${DEFAULT_DESK}/?from=splash`);
    await statusesShown(run, ["Studio desk ready"], (all) => all.slice(-1));
  });
});

describe("with the bridge", () => {
  it("hands a pending join over and remembers its desk without the trailing /", async () => {
    await startStudio();
    const run = await open({
      bridge: {
        take_join: { desk: `${other.url}/`, handle: "ann b", invite: "tok-1" },
        is_studio: true,
      },
    });
    const { url } = await handOver(run);
    assert.equal(url, `${other.url}/?handle=ann+b&invite=tok-1&from=splash`);
    assert.deepEqual(run.calls, [
      ["take_join", {}],
      ["set_desk_url", { url: other.url }],
      ["is_studio", {}],
      ["get_desk_url", {}],
    ]);
    await statusesShown(run, ["Opening desk…", "Starting desk…", "Desk ready"]);
    assert.equal(await storedDesk(run), other.url);
  });

  for (const [name, answers, status, desk] of [
    [
      "is_studio false, a join with only a desk",
      () => ({ take_join: { desk: other.url, handle: "" }, is_studio: false }),
      "Connecting to desk…",
      () => other.url,
    ],
    [
      "take_join an array",
      () => ({ take_join: [1, 2], is_studio: null }),
      "Starting desk…",
      () => DEFAULT_DESK,
    ],
    [
      "every command refused",
      () => ({ take_join: { reject: "no" }, is_studio: { reject: "no" } }),
      "Starting desk…",
      () => DEFAULT_DESK,
    ],
  ]) {
    it(`${name}: "${status}" and only from=splash`, async () => {
      await startStudio();
      const run = await open({ bridge: answers() });
      const { url } = await handOver(run);
      assert.equal(url, `${desk()}/?from=splash`);
      await statusesShown(run, ["Opening desk…", status], (all) => all.slice(0, 2));
    });
  }

  it("skips to a typed desk with no health request and no command", async () => {
    await startStudio();
    studio.fail("session", { status: 503, error: "starting" });
    const run = await open({ bridge: { take_join: null, is_studio: true } });
    const { page } = run;
    await page.waitForFunction(
      () => document.getElementById("status").textContent === "Starting desk…",
    );
    const commands = run.calls.length;
    await page.fill("#desk", ` ${other.url}/ `);
    await page.click("#skip");
    const { url } = await handOver(run);
    assert.equal(url, `${other.url}/?from=splash`);
    assert.equal(other.callsOf("session").length, 0);
    assert.deepEqual(run.calls.slice(commands), []);
    assert.equal(await storedDesk(run), null);
  });

  it("skips to the saved desk without a health request, and shows the still for a failed video", async () => {
    await startStudio();
    studio.fail("session", { status: 503, error: "starting" });
    const run = await open({
      bridge: { take_join: null, is_studio: true },
      beforeOpen: (page) => page.route("**/brand/splash.mp4", (route) => route.abort()),
    });
    const { page } = run;
    await page.waitForSelector("#still:not([hidden])");
    assert.equal(await page.isVisible("#vid"), false);
    assert.equal(await page.inputValue("#desk"), "");
    const commands = run.calls.length;
    await page.click("#skip");
    const { url, after } = await handOver(run);
    assert.equal(url, `${DEFAULT_DESK}/?from=splash`);
    assert.ok(after >= 2400, `left after ${after} ms`);
    // Skip asks for the saved desk once; the health requests are the boot's own,
    // one per 400 ms pass against the failing studio desk.
    assert.deepEqual(run.calls.slice(commands), [["get_desk_url", {}]]);
  });
});
