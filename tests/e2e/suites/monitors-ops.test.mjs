// The Monitors and Ops tabs against the host double, in headless Chromium.
import assert from "node:assert/strict";
import { beforeEach, describe, it } from "node:test";
import demo from "../../desk-host/seeds/demo.mjs";
import { openDesk, sentSince, useDesk } from "../lib/desk.mjs";

const desk = useDesk({ seed: demo });
beforeEach(() => desk.host.reset());

// A signed-in page on the desk, opened as the splash page opens it (no intro).
async function openDeskPage({ bridge } = {}) {
  const opened = await openDesk(desk, { bridge, viewport: { width: 1440, height: 900 } });
  await opened.page.locator(".topbar").waitFor();
  return opened;
}

const tab = (page, name) =>
  page.locator(".topnav button", { hasText: name }).click();
const row = (page, label) => page.locator(".mon-row", { hasText: label });
const card = (page, title) =>
  page.locator(".card", {
    has: page.getByRole("heading", { name: title, exact: true }),
  });

describe("Monitors", () => {
  it("shows the rows, runs a monitor and switches it off and on", async () => {
    const { context, page } = await openDeskPage();
    await tab(page, "Monitors");
    await page.getByRole("heading", { name: "Monitors" }).waitFor();
    assert.deepEqual(await page.locator(".mon-row strong").allTextContents(), [
      "Grabien watch",
      "X resume",
    ]);
    const watch = row(page, "Grabien watch");
    assert.equal(
      await watch.locator(".faint").textContent(),
      "3 clips · 20m ago",
    );
    assert.equal(
      await row(page, "X resume").locator(".badge").textContent(),
      "Being set up",
    );
    assert.equal(await row(page, "X resume").getByRole("button").count(), 0);

    await watch.getByRole("button", { name: "Off" }).click();
    await watch.getByRole("button", { name: "On" }).waitFor();
    assert.match(
      await watch.locator(".faint").textContent(),
      /^stopped · \d+m ago$/,
    );

    await watch.getByRole("button", { name: "On" }).click();
    await watch.getByRole("button", { name: "Off" }).waitFor();
    await watch.getByRole("button", { name: "Run" }).click();
    await page.waitForFunction(() =>
      /^4 clips · \ds ago$/.test(
        document.querySelector(".mon-row .faint")?.textContent ?? "",
      ),
    );
    assert.deepEqual(
      desk.host.callsOf("monitor").map((c) => [c.path, JSON.parse(c.body)]),
      [
        ["/api/monitors/grabien-watch", { action: "stop" }],
        ["/api/monitors/grabien-watch", { action: "start" }],
        ["/api/monitors/grabien-watch", { action: "tick" }],
      ],
    );
    await context.close();
  });

  it("takes up the host's changes through its poll", async () => {
    const { context, page } = await openDeskPage();
    await tab(page, "Monitors");
    await row(page, "Grabien watch").waitFor();
    desk.host.state.monitors.push({
      id: "wire",
      label: "Wire desk",
      enabled: true,
      last_run: "",
    });
    await row(page, "Wire desk").waitFor();
    assert.equal(
      await row(page, "Wire desk").locator(".faint").textContent(),
      "waiting · never",
    );
    await context.close();
  });
});

describe("Monitors ages", () => {
  // The page's own clock, to jump it ten minutes on.
  async function openOnClock() {
    const { context, page, errors } = await openDesk(desk, {
      viewport: { width: 1440, height: 900 },
      clock: true,
    });
    await page.locator(".topbar").waitFor();
    return { context, page, errors };
  }
  const status = (page, label) => row(page, label).locator(".faint").textContent();

  for (const [name, stop, button] of [
    ["fails", () => desk.host.fail("monitors", { status: 502, error: "Bad Gateway" }), "Run"],
    ["never answers", () => desk.host.hold({ op: "monitors" }), "Off"],
  ]) {
    it(`are told to now while the poll ${name}, and after ${button} brings a reload`, async () => {
      const { context, page, errors } = await openOnClock();
      try {
        await tab(page, "Monitors");
        assert.equal(await status(page, "Grabien watch"), "3 clips · 20m ago");
        stop();
        const polls = desk.host.callsOf("monitors").length;
        await page.clock.fastForward(600_000);
        await page.waitForFunction(() =>
          /^3 clips · 30m ago$/.test(document.querySelector(".mon-row .faint")?.textContent ?? ""),
        );
        assert.ok(desk.host.callsOf("monitors").length > polls);

        // A chore that ran 650 s ago by the page's clock, known to the page
        // only through the reload after the action.
        const now = await page.evaluate(() => Date.now());
        desk.host.state.monitors.push({
          id: "wire",
          label: "Wire desk",
          enabled: true,
          last_result: { clips: 2 },
          last_run: new Date(now - 650_000).toISOString(),
        });
        await row(page, "Grabien watch").getByRole("button", { name: button }).click();
        await row(page, "Wire desk").waitFor();
        assert.equal(await status(page, "Wire desk"), "2 clips · 11m ago");
        assert.deepEqual(errors, []);
      } finally {
        desk.host.release();
        await context.close();
      }
    });
  }
});

describe("Ops", () => {
  it("refreshes every pass and keeps its data through a failing pass", async () => {
    const { context, page } = await openDeskPage();
    await tab(page, "Ops");
    const stat = card(page, "Host").locator(".stat");
    await page.waitForFunction(
      (pid) => document.querySelector(".stat")?.textContent === String(pid),
      process.pid,
    );
    assert.equal(await stat.textContent(), String(process.pid));
    assert.equal(
      await page.locator(".ops-head .faint").textContent(),
      "host-only",
    );

    // A new job on the host shows with a later pass.
    desk.host.state.ops.jobs.push({
      id: "job-2",
      level: "small",
      status: "running",
    });
    await card(page, "Jobs").getByText("job-2").waitFor();

    desk.host.fail("sessions", {
      status: 503,
      error: "sessions store down",
      times: 1,
    });
    await page
      .locator(".issue", { hasText: "sessions store down" })
      .waitFor();
    assert.equal(await page.locator(".ops-head .badge").textContent(), "down");
    assert.equal(await stat.textContent(), String(process.pid));
    assert.equal(await card(page, "Jobs").getByText("job-2").count(), 1);

    await page
      .locator(".ops-head .badge", { hasText: "up" })
      .waitFor();
    assert.equal(await page.locator(".issue").count(), 0);
    await context.close();
  });

  it("runs a probe and shows the live log", async () => {
    const { context, page } = await openDeskPage();
    await tab(page, "Ops");
    await page
      .getByRole("combobox", { name: "Probe" })
      .selectOption("node-version");
    await card(page, "Shells").getByRole("button", { name: "Run" }).click();
    await card(page, "Shells")
      .locator(".ops-console", { hasText: process.version })
      .waitFor();
    await page
      .locator(".ops-console.live", { hasText: "probe node-version" })
      .waitFor();
    await context.close();
  });

  it("revokes another session", async () => {
    const other = await desk.browser.newContext();
    await other.request.post(`${desk.host.url}/api/login`, {
      data: { handle: "ed", password: "demo-desk" },
    });
    const { context, page } = await openDeskPage();
    await tab(page, "Ops");
    const rows = card(page, "Sessions").locator(".row");
    await page.waitForFunction(
      () => document.querySelectorAll(".card .row .faint").length >= 3,
    );
    assert.equal(await rows.count(), 2);
    const mine = rows.filter({ hasText: "(this)" });
    assert.equal(
      await mine.getByRole("button", { name: "Revoke" }).isDisabled(),
      true,
    );
    assert.match(
      await mine.locator(".faint").textContent(),
      /^@ed · local · s_[0-9a-f]{12}$/,
    );
    await rows
      .filter({ hasNotText: "(this)" })
      .getByRole("button", { name: "Revoke" })
      .click();
    await page.waitForFunction(
      () => document.querySelectorAll(".card .row button").length === 1,
    );
    assert.equal(
      (await other.request.get(`${desk.host.url}/api/bootstrap`)).status(),
      401,
    );
    await other.close();
    await context.close();
  });

  it("opens folders and starts, stops and restarts the host through the bridge", async () => {
    const up = {
      up: true,
      port: 7461,
      pid: 4242,
      we_started: true,
      log: "/p/var/logs/desk.host.log",
    };
    const { context, page, calls } = await openDeskPage({
      bridge: {
        host_start: up,
        host_stop: { ...up, up: false, pid: null, we_started: false },
        host_restart: { ...up, up: false },
        open_folder: { ok: true, path: "/p/var/logs" },
      },
    });
    await tab(page, "Ops");
    const mode = page.locator(".ops-head .faint");
    await card(page, "Folders").getByRole("button", { name: "logs" }).waitFor();
    assert.equal(await mode.textContent(), "desktop");
    assert.equal(
      await page.getByText("Open in Finder from the Mac app.").count(),
      0,
    );

    await card(page, "Folders").getByRole("button", { name: "logs" }).click();
    await page.getByRole("button", { name: "Stop", exact: true }).click();
    await page
      .locator(".ops-head .faint", { hasText: "host stopped" })
      .waitFor();
    await page.getByRole("button", { name: "Start", exact: true }).click();
    await page
      .locator(".ops-head .faint", { hasText: "desktop · started" })
      .waitFor();
    await page.getByRole("button", { name: "Restart host" }).click();
    await page
      .locator(".ops-head .faint", { hasText: "restart failed" })
      .waitFor();
    assert.deepEqual(calls, [
      ["open_folder", { id: "logs" }],
      ["host_stop", {}],
      ["host_start", {}],
      ["host_restart", {}],
    ]);
    await context.close();
  });

  it("without a bridge keeps the host and folder buttons disabled", async () => {
    const { context, page } = await openDeskPage();
    await tab(page, "Ops");
    await card(page, "Folders").getByRole("button", { name: "logs" }).waitFor();
    for (const name of ["Restart host", "Stop", "Start"]) {
      assert.equal(
        await page.getByRole("button", { name, exact: true }).isDisabled(),
        true,
        name,
      );
    }
    assert.equal(
      await card(page, "Folders")
        .getByRole("button", { name: "logs" })
        .isDisabled(),
      true,
    );
    await page.getByText("Open in Finder from the Mac app.").waitFor();
    await context.close();
  });
});

// Every control of the two tabs, one table per tab: a row presses one control
// and checks the requests it sent (the polls, reloads and presence beats left
// out) and what the view shows after.
const UP = { up: true, port: 7461, pid: 4242, we_started: true, log: "/p/var/logs/desk.host.log" };
const BRIDGE = {
  host_start: UP,
  host_stop: { ...UP, up: false, pid: null },
  host_restart: UP,
  open_folder: { ok: true },
};
const exact = (page, name) => page.getByRole("button", { name, exact: true });

const CONTROLS = {
  Monitors: [
    {
      name: "Run",
      press: (page) => row(page, "Grabien watch").getByRole("button", { name: "Run" }).click(),
      sends: [["POST", "/api/monitors/grabien-watch", { action: "tick" }]],
      shows: (page) =>
        page.waitForFunction(() =>
          /^4 clips · \ds ago$/.test(document.querySelector(".mon-row .faint")?.textContent),
        ),
    },
    {
      name: "Off",
      press: (page) => row(page, "Grabien watch").getByRole("button", { name: "Off" }).click(),
      sends: [["POST", "/api/monitors/grabien-watch", { action: "stop" }]],
      shows: (page) => row(page, "Grabien watch").getByRole("button", { name: "On" }).waitFor(),
    },
    {
      name: "On",
      before: async (page) => {
        await row(page, "Grabien watch").getByRole("button", { name: "Off" }).click();
        await row(page, "Grabien watch").getByRole("button", { name: "On" }).waitFor();
      },
      press: (page) => row(page, "Grabien watch").getByRole("button", { name: "On" }).click(),
      sends: [["POST", "/api/monitors/grabien-watch", { action: "start" }]],
      shows: (page) => row(page, "Grabien watch").getByRole("button", { name: "Off" }).waitFor(),
    },
  ],
  Ops: [
    {
      name: "Refresh",
      press: async (page) => {
        desk.host.state.refreshMark = desk.host.callsOf("ops").length;
        await exact(page, "Refresh").click();
      },
      sends: [],
      shows: async (page) => {
        await page.locator(".stat", { hasText: String(process.pid) }).first().waitFor();
        assert.ok(desk.host.callsOf("ops").length > desk.host.state.refreshMark);
      },
    },
    {
      name: "Run with the chosen probe",
      before: (page) => page.getByRole("combobox", { name: "Probe" }).selectOption("host-pid"),
      press: (page) => card(page, "Shells").getByRole("button", { name: "Run" }).click(),
      sends: [["POST", "/api/ops/shell", { id: "host-pid" }]],
      shows: (page) =>
        card(page, "Shells").locator(".ops-console", { hasText: String(process.pid) }).waitFor(),
    },
    {
      name: "Revoke others",
      press: (page) => exact(page, "Revoke others").click(),
      sends: [["POST", "/api/sessions/revoke-others", {}]],
      shows: (page) =>
        page.waitForFunction(() => document.querySelectorAll(".card .row button").length === 1),
    },
    {
      name: "Revoke on another session",
      press: (page) =>
        card(page, "Sessions")
          .locator(".row")
          .filter({ hasNotText: "(this)" })
          .getByRole("button", { name: "Revoke" })
          .click(),
      sends: () => [["POST", "/api/sessions/revoke", { id: desk.host.state.otherSession }]],
      shows: (page) =>
        page.waitForFunction(() => document.querySelectorAll(".card .row button").length === 1),
    },
    {
      name: "Stop",
      bridge: BRIDGE,
      press: (page) => exact(page, "Stop").click(),
      sends: [],
      native: [["host_stop", {}]],
      shows: (page) => page.locator(".ops-head .faint", { hasText: "host stopped" }).waitFor(),
    },
    {
      name: "Start",
      bridge: BRIDGE,
      press: (page) => exact(page, "Start").click(),
      sends: [],
      native: [["host_start", {}]],
      shows: (page) =>
        page.locator(".ops-head .faint", { hasText: "desktop · started" }).waitFor(),
    },
    {
      name: "Restart host",
      bridge: BRIDGE,
      press: (page) => exact(page, "Restart host").click(),
      sends: [],
      native: [["host_restart", {}]],
      shows: (page) =>
        page.locator(".ops-head .faint", { hasText: "desktop · restarted" }).waitFor(),
    },
    {
      name: "a folder",
      bridge: BRIDGE,
      press: (page) => card(page, "Folders").getByRole("button", { name: "var" }).click(),
      sends: [],
      native: [["open_folder", { id: "var" }]],
      shows: (page) => page.locator(".ops-head .faint", { hasText: "desktop" }).waitFor(),
    },
  ],
};

describe("every control", () => {
  for (const [name, rows] of Object.entries(CONTROLS)) {
    describe(name, () => {
      for (const r of rows) {
        it(r.name, async () => {
          const other = await desk.browser.newContext();
          await other.request.post(`${desk.host.url}/api/login`, {
            data: { handle: "ed", password: "demo-desk" },
          });
          const { context, page, calls } = await openDeskPage({ bridge: r.bridge });
          await tab(page, name);
          if (name === "Monitors") await row(page, "Grabien watch").waitFor();
          else {
            const others = card(page, "Sessions").locator(".row").filter({ hasNotText: "(this)" });
            await others.first().waitFor();
            // The session id ends the row's faint line.
            desk.host.state.otherSession = (await others.first().locator(".faint").textContent())
              .split(" · ")
              .at(-1);
          }
          await r.before?.(page);
          const mark = desk.host.calls.length;
          const nativeMark = calls.length;
          await r.press(page);
          await r.shows(page);
          const sends = typeof r.sends === "function" ? r.sends() : r.sends;
          assert.deepEqual(sentSince(desk.host, mark), sends);
          assert.deepEqual(calls.slice(nativeMark), r.native ?? []);
          await context.close();
          await other.close();
        });
      }
    });
  }
});
