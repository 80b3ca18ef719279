// The Desk tab with a big clip list: the clips poll brings the whole list
// every 4 s. Over a few passes with the list unchanged, then a few in which
// one clip changes before each pass, it records the longest main-thread task
// (the long-task observer) and the slowest keystroke in the draft box, from
// the key to the next paint (the event-timing observer), while a key is typed
// every 100 ms. Headless Chromium against the host double.
//
//   node bench/desk-clips.mjs [--clips 10000] [--passes 3]
import { parseArgs } from "node:util";
import demo from "../tests/desk-host/seeds/demo.mjs";
import { launchChromium } from "../tests/e2e/lib/browser.mjs";
import { startHost } from "../tests/e2e/lib/desk-host.mjs";

const { values } = parseArgs({
  options: { clips: { type: "string", default: "10000" }, passes: { type: "string", default: "3" } },
});
const CLIPS = Number(values.clips);
const PASSES = Number(values.passes);
const POLL_MS = 4000;
const GOALS = { task: 200, key: 100 };

const clips = Array.from({ length: CLIPS }, (_, i) => ({
  path: `var/dvr/clip-${String(i).padStart(6, "0")}.mp4`,
  label: `Clip ${i}: council session, harbour repairs, part ${i % 7}`,
  kind: ["dvr", "upload", "cut"][i % 3],
  date: "2026-12-14",
}));

const host = await startHost({ seed: { ...demo, desk: { clips } } });
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  const login = await page.request.post(host.url + "/api/login", { data: { handle: "ed", password: "demo-desk" } });
  if (login.status() !== 200) throw new Error(`sign-in failed: ${login.status()}`);
  await page.goto(host.url + "/?from=splash");
  await page.waitForSelector(".rail .clip", { timeout: 600_000 });
  const drawn = await page.locator(".rail .clip").count();
  const load = await page.evaluate(
    () =>
      new Promise((done) => {
        // The tasks of the first drawing, from the observer's buffer.
        new PerformanceObserver((list, observer) => {
          observer.disconnect();
          done(Math.max(0, ...list.getEntries().map((e) => e.duration)));
        }).observe({ type: "longtask", buffered: true });
        setTimeout(() => done(0), 1000);
      }),
  );
  await page.focus("textarea.body");

  // Measures from now for `passes` clip polls while keys are typed.
  const measure = async (passes, between) => {
    await page.evaluate(() => {
      const seen = { task: 0, key: 0, tasks: 0, keys: 0 };
      window.__bench = seen;
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) {
          seen.tasks += 1;
          seen.task = Math.max(seen.task, e.duration);
        }
      }).observe({ type: "longtask" });
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) {
          if (e.name !== "keydown" && e.name !== "keypress" && e.name !== "input") continue;
          seen.keys += 1;
          seen.key = Math.max(seen.key, e.duration);
        }
      }).observe({ type: "event", durationThreshold: 16 });
    });
    const end = Date.now() + passes * POLL_MS + 500;
    let next = Date.now() + POLL_MS;
    let typed = 0;
    while (Date.now() < end) {
      if (between && Date.now() >= next) {
        between();
        next += POLL_MS;
      }
      await page.keyboard.press(typed % 20 === 19 ? "Backspace" : "a");
      typed += 1;
      await new Promise((done) => setTimeout(done, 100));
    }
    // Lets the observers deliver what the last frames recorded.
    await page.waitForTimeout(500);
    return { ...(await page.evaluate(() => window.__bench)), typed };
  };

  const same = await measure(PASSES);
  let serial = 0;
  const changed = await measure(PASSES, () => {
    // One clip gains a draft before each pass, so the list differs by one entry.
    serial += 1;
    host.state.desk.clips[(serial * 997) % CLIPS].draft = `draft ${serial}`;
  });

  console.log(`desk clips: ${CLIPS} clips, ${drawn} clip entries drawn; longest task of the first drawing ${load.toFixed(0)} ms`);
  for (const [name, seen] of [["list unchanged", same], ["one clip changed", changed]]) {
    console.log(`  ${name}: ${PASSES} polls, ${seen.typed} keys typed, ${seen.tasks} tasks over 50 ms`);
    const key = seen.keys === 0 ? "< 16" : seen.key.toFixed(0);
    for (const [what, value, shown, goal] of [
      ["longest task", seen.task, seen.task.toFixed(0), GOALS.task],
      ["slowest key", seen.key, key, GOALS.key],
    ]) {
      const ratio = value / goal;
      console.log(`    ${what.padEnd(12)} ${shown.padStart(6)} ms  goal <= ${goal} ms  ratio ${ratio.toFixed(2)}${ratio <= 1 ? "" : "  MISSED"}`);
    }
  }
} finally {
  await browser.close();
  await host.close();
}
