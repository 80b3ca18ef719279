import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { api } from "../api";
import { OpsView } from "./OpsView";
import type { OpsDoc } from "./types";

vi.mock("../api", async (original) => ({
  ...(await original<typeof import("../api")>()),
  api: {
    ops: vi.fn(),
    opsLogs: vi.fn(),
    sessions: vi.fn(),
    opsShell: vi.fn(),
    revokeSession: vi.fn(),
    revokeOtherSessions: vi.fn(),
  },
}));
// Loose mocks: the tests feed the view documents the host may send, typed or not.
const m = api as unknown as Record<string, Mock>;

// Counts the session rows the tab draws.
const drawn = vi.hoisted(() => ({ rows: 0 }));
vi.mock(import("./OpsSessionRow"), async (original) => {
  const real = await original();
  const { createElement, memo } = await import("react");
  const Counted = (props: React.ComponentProps<typeof real.OpsSessionRow>) => {
    drawn.rows += 1;
    return createElement(real.OpsSessionRow, props);
  };
  return { ...real, OpsSessionRow: memo(Counted) as unknown as typeof real.OpsSessionRow };
});

const DOC: OpsDoc = {
  host: { pid: 4242, bind: "0.0.0.0:7461", uptime_s: 3725 },
  tools: {
    node: { version: "v20.20.2" },
    ffmpeg: { ok: true, version: "5.1.6" },
    whisper: { ok: false },
    ready: true,
  },
  library: { clips: 0, grabien: 2, tapes: 3, words: 4, cuts: 5, tape_bytes: 1536 },
  stt: {
    level: "small",
    levels: [{ ready: true }, { ready: false }, { ready: true }],
    download: { status: "running" },
  },
  jobs: [
    { id: "job-1", level: "small", status: "queued" },
    { id: "job-2", status: "error" },
  ],
  shells: ["node-version", "ffmpeg-version"],
  folders: ["var", "logs"],
};
const LOGS = [
  { t: "2026-12-15T19:25:01.000Z", level: "warn", msg: "slow answer" },
  { t: "2026-12-15T19:25:02.000Z", msg: "listening" },
];
const SESSIONS = [
  { id: "s1", display: "Ann", handle: "ann", ip: "", current: true },
  { id: "s2", display: "Bo", handle: "bo", ip: "192.168.1.7" },
];

type W = Record<string, unknown>;
const w = window as unknown as W;
let errors: unknown[];
const run = vi.fn(async (_label: string, action: () => Promise<unknown>) => {
  try {
    await action();
  } catch (e) {
    errors.push(e);
  }
});

function answerWell() {
  m.ops.mockResolvedValue(DOC);
  m.opsLogs.mockResolvedValue({ logs: LOGS });
  m.sessions.mockResolvedValue({ sessions: SESSIONS });
}

const card = (title: string) =>
  screen.getByRole("heading", { name: title }).closest(".card") as HTMLElement;
const click = (el: HTMLElement) => act(async () => fireEvent.click(el));
const tick = (ms: number) => act(async () => vi.advanceTimersByTime(ms));

beforeEach(() => {
  vi.useFakeTimers();
  errors = [];
  run.mockClear();
  for (const fn of Object.values(m)) fn.mockReset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete w.__WINDOW_SHELL__;
  delete w.__WINDOW_SHELL_INTERNALS__;
});

describe("OpsView without an answer", () => {
  it("shows the fallbacks of an empty screen", () => {
    m.ops.mockReturnValue(new Promise(() => {}));
    m.opsLogs.mockReturnValue(new Promise(() => {}));
    m.sessions.mockReturnValue(new Promise(() => {}));
    render(<OpsView run={run} canOps />);
    expect(card("Host").querySelector(".stat")!.textContent).toBe("—");
    expect(card("Host").querySelector(".faint")!.textContent).toBe("127.0.0.1:7461 · up 0s");
    expect(
      [...card("Library").querySelectorAll(".stat, .faint")].map((e) => e.textContent),
    ).toEqual(["—", "0 Grabien · 0 tapes · 0 word files · 0 cuts", "Tape store 0"]);
    expect([...card("STT").querySelectorAll(".stat, .faint")].map((e) => e.textContent)).toEqual([
      "—",
      "0 models on disk",
    ]);
    expect([...card("Tools").querySelectorAll(".ops-kv > *")].map((e) => e.textContent)).toEqual([
      "Node",
      "—",
      "ffmpeg",
      "missing",
      "whisper-cli",
      "missing",
      "Ready",
      "no",
    ]);
    const picker = screen.getByRole("combobox", { name: "Probe" }) as HTMLSelectElement;
    expect([...picker.options].map((o) => o.value)).toEqual([
      "ffmpeg-version",
      "node-version",
      "disk-var",
      "stt-cache",
      "host-pid",
    ]);
    expect(picker.value).toBe("ffmpeg-version");
    expect(card("Shells").querySelector(".ops-console")!.textContent).toBe(
      "Allowlisted probes only. No free-form shell.",
    );
    expect(within(card("Folders")).queryAllByRole("button")).toHaveLength(0);
    expect(within(card("Jobs")).getByText("No whisper jobs this host life.")).toBeTruthy();
    expect(card("Sessions").querySelectorAll(".row")).toHaveLength(0);
    expect(card("Host log").querySelector(".ops-console.live")!.textContent).toBe(
      "waiting for events",
    );
    expect(document.querySelector(".ops-head .badge")!.textContent).toBe("up");
    expect(document.querySelector(".ops-head .faint")!.textContent).toBe("host-only");
  });

  it("without can.ops shows one line and sends nothing", async () => {
    render(<OpsView run={run} canOps={false} />);
    expect(screen.getByText("Operator or app-admin only.")).toBeTruthy();
    expect(screen.queryAllByRole("button")).toHaveLength(0);
    await tick(10000);
    expect(m.ops).not.toHaveBeenCalled();
    expect(m.opsLogs).not.toHaveBeenCalled();
    expect(m.sessions).not.toHaveBeenCalled();
  });
});

describe("OpsView passes", () => {
  it("loads at once, then every 3 s, and draws the ops document", async () => {
    answerWell();
    render(<OpsView run={run} canOps />);
    await tick(0);
    expect(m.ops).toHaveBeenCalledTimes(1);
    expect(m.opsLogs).toHaveBeenCalledWith(180, expect.any(AbortSignal));
    expect(card("Host").querySelector(".stat")!.textContent).toBe("4242");
    expect(card("Host").querySelector(".faint")!.textContent).toBe("0.0.0.0:7461 · up 1h 2m");
    expect(card("Library").querySelector(".stat")!.textContent).toBe("0");
    expect(within(card("Library")).getByText("Tape store 2 KB")).toBeTruthy();
    expect(within(card("STT")).getByText("2 models on disk · downloading 0%")).toBeTruthy();
    expect([...card("Tools").querySelectorAll(".ops-kv > *")].map((e) => e.textContent)).toEqual([
      "Node",
      "v20.20.2",
      "ffmpeg",
      "5.1.6",
      "whisper-cli",
      "missing",
      "Ready",
      "yes",
    ]);
    expect(card("Jobs").querySelectorAll(".badge")[0].className).toBe("badge down");
    expect(card("Jobs").querySelectorAll(".badge")[1].className).toBe("badge err");
    expect(card("Host log").querySelector(".ops-console")!.textContent).toBe(
      "19:25:01 warn  slow answer\n19:25:02 info  listening",
    );
    await tick(3000);
    expect(m.ops).toHaveBeenCalledTimes(2);
  });

  it("keeps the last good data through a failing pass and recovers", async () => {
    answerWell();
    render(<OpsView run={run} canOps />);
    await tick(0);
    m.sessions.mockRejectedValue(new Error("Service Unavailable"));
    m.ops.mockResolvedValue({ ...DOC, host: { pid: 1 } });
    await tick(3000);
    expect(document.querySelector(".ops-head .badge")!.textContent).toBe("down");
    expect(document.querySelector(".issue")!.textContent).toBe("Service Unavailable");
    expect(card("Host").querySelector(".stat")!.textContent).toBe("4242");

    // A Refresh that succeeds replaces the data but leaves the poll error standing.
    m.sessions.mockResolvedValue({ sessions: SESSIONS });
    m.ops.mockResolvedValue({ ...DOC, host: { pid: 7 } });
    await click(screen.getByRole("button", { name: "Refresh" }));
    expect(run).toHaveBeenLastCalledWith("refresh", expect.any(Function));
    expect(card("Host").querySelector(".stat")!.textContent).toBe("7");
    expect(document.querySelector(".ops-head .badge")!.textContent).toBe("down");

    await tick(3000);
    expect(document.querySelector(".ops-head .badge")!.textContent).toBe("up");
    expect(document.querySelector(".issue")).toBeNull();
  });

  it("a failing Refresh goes to the runner and leaves the screen", async () => {
    answerWell();
    render(<OpsView run={run} canOps />);
    await tick(0);
    m.ops.mockRejectedValue(new Error("Bad Gateway"));
    await click(screen.getByRole("button", { name: "Refresh" }));
    expect((errors[0] as Error).message).toBe("Bad Gateway");
    expect(document.querySelector(".issue")).toBeNull();
    expect(card("Host").querySelector(".stat")!.textContent).toBe("4242");
  });

  it("drops a pass that ends after the tab closed", async () => {
    let finish: (v: unknown) => void = () => {};
    m.ops.mockReturnValue(new Promise((resolve) => (finish = resolve)));
    m.opsLogs.mockResolvedValue({ logs: LOGS });
    m.sessions.mockResolvedValue({ sessions: SESSIONS });
    const { unmount } = render(<OpsView run={run} canOps />);
    unmount();
    await act(async () => finish(DOC));
    await tick(9000);
    expect(m.ops).toHaveBeenCalledTimes(1);
  });
});

describe("OpsView actions", () => {
  it("runs a probe and shows its output", async () => {
    answerWell();
    m.opsShell.mockResolvedValue({ stdout: "v20.20.2\n", stderr: "" });
    render(<OpsView run={run} canOps />);
    await tick(0);
    fireEvent.change(screen.getByRole("combobox", { name: "Probe" }), {
      target: { value: "node-version" },
    });
    await click(within(card("Shells")).getByRole("button", { name: "Run" }));
    expect(run).toHaveBeenCalledWith("shell", expect.any(Function));
    expect(m.opsShell).toHaveBeenCalledWith("node-version");
    expect(card("Shells").querySelector(".ops-console")!.textContent).toBe("v20.20.2");

    m.opsShell.mockRejectedValue(new Error("unknown probe"));
    await click(within(card("Shells")).getByRole("button", { name: "Run" }));
    expect(card("Shells").querySelector(".ops-console")!.textContent).toBe("v20.20.2");
  });

  it.each<[string, string[], string, string | null]>([
    [
      "the host's list with ffmpeg-version",
      ["node-version", "ffmpeg-version"],
      "ffmpeg-version",
      "ffmpeg-version",
    ],
    ["a list without ffmpeg-version", ["disk-var", "host-pid"], "disk-var", "disk-var"],
    ["an empty list", [], "", null],
  ])(
    "with %s the picker shows and Run sends the same probe",
    async (_name, shells, shown, sent) => {
      answerWell();
      m.ops.mockResolvedValue({ ...DOC, shells });
      m.opsShell.mockResolvedValue({ stdout: "ok" });
      render(<OpsView run={run} canOps />);
      await tick(0);
      const picker = screen.getByRole("combobox", { name: "Probe" }) as HTMLSelectElement;
      expect([...picker.options].map((o) => o.value)).toEqual(shells);
      expect(picker.value).toBe(shown);
      await click(within(card("Shells")).getByRole("button", { name: "Run" }));
      if (sent === null) expect(m.opsShell).not.toHaveBeenCalled();
      else expect(m.opsShell.mock.calls).toEqual([[sent]]);
    },
  );

  it("lists sessions and revokes through the runner", async () => {
    answerWell();
    m.revokeSession.mockResolvedValue({});
    m.revokeOtherSessions.mockResolvedValue({});
    render(<OpsView run={run} canOps />);
    await tick(0);
    const rows = [...card("Sessions").querySelectorAll(".row")] as HTMLElement[];
    expect(rows.map((r) => r.querySelector(".faint")!.textContent)).toEqual([
      "@ann · local · s1",
      "@bo · 192.168.1.7 · s2",
    ]);
    expect(rows[0].querySelector("strong")!.textContent).toMatch(/^Ann \(this\)$/);
    expect(
      (within(rows[0]).getByRole("button", { name: "Revoke" }) as HTMLButtonElement).disabled,
    ).toBe(true);
    await click(within(rows[1]).getByRole("button", { name: "Revoke" }));
    expect(run).toHaveBeenLastCalledWith("revoke", expect.any(Function));
    expect(m.revokeSession).toHaveBeenCalledWith("s2");
    await click(screen.getByRole("button", { name: "Revoke others" }));
    expect(run).toHaveBeenLastCalledWith("revoke-others", expect.any(Function));
    expect(m.revokeOtherSessions).toHaveBeenCalled();
  });

  it("without a bridge disables the host and folder buttons and says so", async () => {
    answerWell();
    render(<OpsView run={run} canOps />);
    await tick(0);
    for (const name of ["Restart host", "Stop", "Start", "var", "logs"]) {
      expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
    }
    expect((screen.getByRole("button", { name: "Refresh" }) as HTMLButtonElement).disabled).toBe(
      false,
    );
    expect(within(card("Folders")).getByText("Open in Finder from the Mac app.")).toBeTruthy();
  });

  it.each<[string, string, unknown, string]>([
    ["Start", "host_start", { up: true }, "desktop · started"],
    ["Start", "host_start", { up: false }, "start failed"],
    ["Restart host", "host_restart", { up: true }, "desktop · restarted"],
    ["Restart host", "host_restart", { up: false }, "restart failed"],
    ["Stop", "host_stop", { up: false }, "host stopped"],
    ["Stop", "host_stop", { up: true }, "stop failed"],
    ["Stop", "host_stop", {}, "stop failed"],
  ])("%s calls %s and the mode reads as the answer says", async (button, cmd, answer, mode) => {
    answerWell();
    const invoke = vi.fn(async () => answer);
    w.__WINDOW_SHELL_INTERNALS__ = { invoke };
    render(<OpsView run={run} canOps />);
    await tick(0);
    expect(document.querySelector(".ops-head .faint")!.textContent).toBe("desktop");
    await click(screen.getByRole("button", { name: button }));
    expect(invoke).toHaveBeenCalledWith(cmd, {});
    expect(document.querySelector(".ops-head .faint")!.textContent).toBe(mode);
  });

  it("keeps the mode when a host command rejects, and opens folders by id", async () => {
    answerWell();
    const invoke = vi.fn(async (cmd: string) => {
      if (cmd === "host_start") throw "command host_start not allowed";
      return { ok: true };
    });
    w.__WINDOW_SHELL__ = { core: { invoke } };
    render(<OpsView run={run} canOps />);
    await tick(0);
    await click(screen.getByRole("button", { name: "Start" }));
    expect(errors).toEqual(["command host_start not allowed"]);
    expect(document.querySelector(".ops-head .faint")!.textContent).toBe("desktop");
    await click(screen.getByRole("button", { name: "logs" }));
    expect(run).toHaveBeenLastCalledWith("open", expect.any(Function));
    expect(invoke).toHaveBeenLastCalledWith("open_folder", { id: "logs" });
    expect(screen.queryByText("Open in Finder from the Mac app.")).toBeNull();
  });
});

describe("OpsView with many sessions", () => {
  // Fresh objects on every call, as every answer brings them.
  const many = (changed = -1) =>
    Array.from({ length: 250 }, (_, i) => ({
      id: `s${i}`,
      display: "Ed",
      handle: "ed",
      ip: i === changed ? "10.9.9.9" : `10.0.0.${i % 250}`,
      current: i === 0,
    }));

  beforeEach(() => {
    drawn.rows = 0;
    globalThis.IntersectionObserver = class {
      observe() {}
      disconnect() {}
    } as unknown as typeof IntersectionObserver;
  });

  it("draws the first block, then no row for an unchanged pass and one for one change", async () => {
    m.ops.mockImplementation(async () => structuredClone(DOC));
    m.opsLogs.mockImplementation(async () => ({ logs: structuredClone(LOGS) }));
    m.sessions.mockImplementation(async () => ({ sessions: many() }));
    render(<OpsView run={run} canOps />);
    await tick(0);
    expect(drawn.rows).toBe(100);
    await tick(3000);
    expect(m.sessions).toHaveBeenCalledTimes(2);
    expect(drawn.rows).toBe(100);
    m.sessions.mockImplementation(async () => ({ sessions: many(5) }));
    await tick(3000);
    expect(drawn.rows).toBe(101);
    expect(screen.getByText("@ed · 10.9.9.9 · s5")).toBeTruthy();
  });
});
