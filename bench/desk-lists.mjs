// Big lists other than the clips: the Monitors tab's monitors (polled every
// 4 s), the Ops tab's sessions (every 3 s) and the Desk tab's speech-to-text
// levels (every 2 s), each with 10,000 rows. For each it records the longest
// main-thread task of opening the tab, then over a few passes with the list
// unchanged and a few in which one row changes before each pass, the longest
// task (the long-task observer) and the slowest keystroke, from the key to
// the next paint (the event-timing observer), while a key is typed every
// 100 ms into a field of the benchmark's own. Headless Chromium against the
// host double.
//
//   node bench/desk-lists.mjs [--rows 10000] [--passes 3] [--only monitors,sessions,stt]
import { parseArgs } from "node:util";
import demo from "../tests/desk-host/seeds/demo.mjs";
import { launchChromium } from "../tests/e2e/lib/browser.mjs";
import { startHost } from "../tests/e2e/lib/desk-host.mjs";

const { values } = parseArgs({
  options: {
    rows: { type: "string", default: "10000" },
    passes: { type: "string", default: "3" },
    only: { type: "string", default: "monitors,sessions,stt" },
  },
});
const ROWS = Number(values.rows);
const PASSES = Number(values.passes);
const GOALS = { task: 200, key: 100 };

const lists = {
  monitors: {
    tab: "Monitors",
    periodMs: 4000,
    row: ".mon-list .mon-row",
    prepare(host) {
      const now = Date.now();
      host.state.monitors = Array.from({ length: ROWS }, (_, i) => ({
        id: `mon-${i}`,
        label: `Watch ${i}: council feed, harbour cameras, part ${i % 7}`,
        phase: "live",
        enabled: i % 2 === 0,
        running: false,
        last_error: i % 5 === 0 ? "feed timed out" : "",
        last_result: { clips: i % 9 },
        last_run: new Date(now - (i % 50) * 3_600_000).toISOString(),
      }));
    },
    change(host, serial) {
      host.state.monitors[(serial * 997) % ROWS].last_result = { clips: 100 + serial };
    },
  },
  sessions: {
    tab: "Ops",
    periodMs: 3000,
    row: ".ops-page .row:has(button:text('Revoke'))",
    prepare(host) {
      const ed = host.state.users.find((u) => u.handle === "ed");
      for (let i = 0; i < ROWS; i++) {
        host.state.sessions.set(`bench-${i}`, {
          id: `bench-${i}`,
          user_id: ed.id,
          ip: `10.0.${(i >> 8) & 255}.${i & 255}`,
          created: Date.now(),
        });
      }
    },
    change(host, serial) {
      host.state.sessions.get(`bench-${(serial * 997) % ROWS}`).ip = `10.9.9.${serial & 255}`;
    },
  },
  stt: {
    tab: "Desk",
    periodMs: 2000,
    row: ".stt-pick option",
    prepare(host) {
      const levels = host.state.desk.stt.levels;
      for (let i = levels.length; i < ROWS; i++) {
        levels.push({ id: `level-${i}`, label: `Level ${i}`, ready: i % 3 === 0, recommended: false });
      }
    },
    change(host, serial) {
      host.state.desk.stt.levels[(serial * 997) % ROWS].label = `Level changed ${serial}`;
    },
  },
};

async function measureList(browser, name, list) {
  const host = await startHost({ seed: demo });
  try {
    list.prepare(host);
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    const login = await page.request.post(host.url + "/api/login", {
      data: { handle: "ed", password: "demo-desk" },
    });
    if (login.status() !== 200) throw new Error(`sign-in failed: ${login.status()}`);
    await page.goto(host.url + "/?from=splash");
    await page.waitForSelector(".topnav", { timeout: 600_000 });
    // The benchmark's own field: what a key waits for is the page's work.
    await page.evaluate(() => {
      const field = document.createElement("input");
      field.id = "bench-keys";
      field.style.cssText = "position:fixed;left:8px;top:8px;z-index:2147483647;width:80px";
      document.body.append(field);
      // A key is timed to the paint that shows it: the field must be seen.
      const box = field.getBoundingClientRect();
      if (document.elementFromPoint(box.x + 4, box.y + 4) !== field) throw new Error("the field is hidden");
      window.__open = 0;
      new PerformanceObserver((entries) => {
        for (const e of entries.getEntries()) window.__open = Math.max(window.__open, e.duration);
      }).observe({ type: "longtask" });
    });
    if (list.tab !== "Desk") {
      await page.locator(".topnav button", { hasText: "Desk" }).waitFor();
      await page.evaluate(() => (window.__open = 0));
      const started = Date.now();
      await page.locator(".topnav button", { hasText: list.tab }).click();
      await page.locator(list.row).first().waitFor({ state: "attached", timeout: 600_000 });
      list.opened = Date.now() - started;
    } else {
      await page.locator(list.row).nth(ROWS - 1).waitFor({ state: "attached", timeout: 600_000 });
      list.opened = null;
    }
    await page.waitForTimeout(500);
    const open = await page.evaluate(() => window.__open);
    const drawn = await page.locator(list.row).count();
    await page.focus("#bench-keys");

    const measure = async (change) => {
      await page.evaluate(() => {
        const seen = { task: 0, key: 0, tasks: 0, keys: 0 };
        window.__bench = seen;
        new PerformanceObserver((entries) => {
          for (const e of entries.getEntries()) {
            seen.tasks += 1;
            seen.task = Math.max(seen.task, e.duration);
          }
        }).observe({ type: "longtask" });
        new PerformanceObserver((entries) => {
          for (const e of entries.getEntries()) {
            if (e.name !== "keydown" && e.name !== "keypress" && e.name !== "input") continue;
            seen.keys += 1;
            seen.key = Math.max(seen.key, e.duration);
          }
        }).observe({ type: "event", durationThreshold: 16 });
      });
      const end = Date.now() + PASSES * list.periodMs + 500;
      let next = Date.now() + list.periodMs;
      let serial = 0;
      let typed = 0;
      while (Date.now() < end) {
        if (change && Date.now() >= next) {
          serial += 1;
          change(serial);
          next += list.periodMs;
        }
        await page.keyboard.press(typed % 20 === 19 ? "Backspace" : "a");
        typed += 1;
        await new Promise((done) => setTimeout(done, 100));
      }
      await page.waitForTimeout(500);
      return { ...(await page.evaluate(() => window.__bench)), typed };
    };

    const same = await measure(null);
    const changed = await measure((serial) => list.change(host, serial));
    const opened = list.opened === null ? "" : `, tab click to first row ${list.opened} ms`;
    console.log(
      `${name}: ${ROWS} rows, ${drawn} drawn; longest task of opening ${open.toFixed(0)} ms${opened}`,
    );
    for (const [label, seen] of [["list unchanged", same], ["one row changed", changed]]) {
      console.log(`  ${label}: ${PASSES} polls, ${seen.typed} keys typed, ${seen.tasks} tasks over 50 ms`);
      const key = seen.keys === 0 ? "< 16" : seen.key.toFixed(0);
      for (const [what, value, shown, goal] of [
        ["longest task", seen.task, seen.task.toFixed(0), GOALS.task],
        ["slowest key", seen.key, key, GOALS.key],
      ]) {
        const ratio = value / goal;
        console.log(
          `    ${what.padEnd(12)} ${shown.padStart(6)} ms  goal <= ${goal} ms  ratio ${ratio.toFixed(2)}${ratio <= 1 ? "" : "  MISSED"}`,
        );
      }
    }
    await page.close();
  } finally {
    await host.close();
  }
}

console.log(`load: ${(await import("node:os")).loadavg().map((n) => n.toFixed(2)).join(" ")}`);
const browser = await launchChromium();
try {
  for (const name of values.only.split(",")) await measureList(browser, name, lists[name]);
} finally {
  await browser.close();
}
