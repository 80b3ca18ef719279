import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { api } from "../api";
import { MonitorsView } from "./MonitorsView";
import type { Monitor } from "../api";

vi.mock("../api", () => ({ api: { monitors: vi.fn(), monitor: vi.fn() } }));
// Loose mocks: the tests feed the view documents the host may send, typed or not.
const monitors = api.monitors as unknown as Mock;

// Counts the normal rows the tab draws.
const drawn = vi.hoisted(() => ({ rows: 0 }));
vi.mock(import("./MonitorRow"), async (original) => {
  const real = await original();
  const { createElement, memo } = await import("react");
  const Counted = (props: React.ComponentProps<typeof real.MonitorRow>) => {
    drawn.rows += 1;
    return createElement(real.MonitorRow, props);
  };
  return { ...real, MonitorRow: memo(Counted) as unknown as typeof real.MonitorRow };
});
const monitor = api.monitor as unknown as Mock;

const NOW = Date.parse("2026-12-15T12:00:00.000Z");
const ago = (s: number) => new Date(NOW - s * 1000).toISOString();

const LIST: Monitor[] = [
  { id: "x", label: "X resume", phase: "setup" },
  { id: "g", label: "Grabien watch", enabled: true, last_result: { clips: 3 }, last_run: ago(61) },
  { id: "h", label: "Hidden chore", phase: "hidden", enabled: true },
  { id: "s", label: "Sitemap", enabled: false, last_error: "feed 503", last_run: ago(3600) },
  { id: "w", label: "Wire", running: true },
];

function runner() {
  return vi.fn(async (_label: string, action: () => Promise<unknown>) => {
    await action();
  });
}

function rowOf(label: string) {
  return screen.getByText(label).closest(".mon-row") as HTMLElement;
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  monitors.mockReset();
  monitor.mockReset().mockResolvedValue({});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("MonitorsView rows", () => {
  it("lists normal rows in order, then rows being set up, and never hidden ones", () => {
    render(<MonitorsView initial={LIST} run={runner()} canRun />);
    const labels = [...document.querySelectorAll(".mon-row strong")].map((e) => e.textContent);
    expect(labels).toEqual(["Grabien watch", "Sitemap", "Wire", "X resume"]);
    expect(screen.queryByText("Hidden chore")).toBeNull();
    expect(screen.getByRole("heading", { name: "Monitors" })).toBeTruthy();
  });

  it.each([
    ["Grabien watch", "3 clips · 2m ago", ["Run", "Off"]],
    ["Sitemap", "stopped · 1h ago", ["Run", "On"]],
    ["Wire", "waiting · never", ["Run", "Off"]],
  ])("%s reads %s with %j", (label, status, buttons) => {
    render(<MonitorsView initial={LIST} run={runner()} canRun />);
    const row = rowOf(label);
    expect(row.querySelector(".faint")!.textContent).toBe(status);
    expect(
      within(row)
        .getAllByRole("button")
        .map((b) => b.textContent),
    ).toEqual(buttons);
  });

  it("marks On as primary and gives a row being set up only its pill", () => {
    render(<MonitorsView initial={LIST} run={runner()} canRun />);
    expect(within(rowOf("Sitemap")).getByRole("button", { name: "On" }).className).toBe(
      "btn primary",
    );
    const setup = rowOf("X resume");
    expect(setup.className).toBe("mon-row setup");
    expect(within(setup).queryAllByRole("button")).toHaveLength(0);
    expect(within(setup).getByText("Being set up").className).toBe("badge");
    expect(setup.querySelector(".faint")).toBeNull();
  });

  it("shows status lines but no buttons without canRun", () => {
    render(<MonitorsView initial={LIST} run={runner()} canRun={false} />);
    expect(screen.queryAllByRole("button")).toHaveLength(0);
    expect(rowOf("Grabien watch").querySelector(".faint")!.textContent).toBe("3 clips · 2m ago");
  });

  it.each([
    ["Grabien watch", "Run", "tick", "g"],
    ["Grabien watch", "Off", "stop", "g"],
    ["Sitemap", "On", "start", "s"],
  ])("%s %s runs %s through the runner", async (label, button, action, id) => {
    const run = runner();
    render(<MonitorsView initial={LIST} run={run} canRun />);
    await act(async () =>
      fireEvent.click(within(rowOf(label)).getByRole("button", { name: button })),
    );
    expect(run).toHaveBeenCalledWith(action, expect.any(Function));
    expect(monitor).toHaveBeenCalledWith(id, action);
  });
});

describe("MonitorsView list updates", () => {
  const polled: Monitor[] = [{ id: "n", label: "New chore", enabled: true, last_run: ago(5) }];

  it("asks first after 4 s, then every 4 s, and takes the answer's list", async () => {
    monitors.mockResolvedValue({ monitors: polled });
    render(<MonitorsView initial={LIST} run={runner()} canRun />);
    await act(async () => vi.advanceTimersByTime(3999));
    expect(monitors).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(monitors).toHaveBeenCalledTimes(1);
    expect(screen.getByText("New chore")).toBeTruthy();
    expect(screen.queryByText("Grabien watch")).toBeNull();
    await act(async () => vi.advanceTimersByTime(4000));
    expect(monitors).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["an answer without a list", () => Promise.resolve({})],
    ["a failing poll", () => Promise.reject(new Error("Bad Gateway"))],
  ])("keeps the list after %s", async (_name, answer) => {
    monitors.mockImplementation(answer);
    render(<MonitorsView initial={LIST} run={runner()} canRun />);
    await act(async () => vi.advanceTimersByTime(4000));
    expect(monitors).toHaveBeenCalledTimes(1);
    expect(screen.getByText("Grabien watch")).toBeTruthy();
    expect(document.querySelector(".issue")).toBeNull();
  });

  it("empties the list on an empty answer", async () => {
    monitors.mockResolvedValue({ monitors: [] });
    render(<MonitorsView initial={LIST} run={runner()} canRun />);
    await act(async () => vi.advanceTimersByTime(4000));
    expect(document.querySelectorAll(".mon-row")).toHaveLength(0);
  });

  it("takes over a new initial list from the root", async () => {
    monitors.mockResolvedValue({ monitors: polled });
    const { rerender } = render(<MonitorsView initial={LIST} run={runner()} canRun />);
    await act(async () => vi.advanceTimersByTime(4000));
    rerender(
      <MonitorsView initial={[{ id: "b", label: "From bootstrap" }]} run={runner()} canRun />,
    );
    expect(screen.getByText("From bootstrap")).toBeTruthy();
    expect(screen.queryByText("New chore")).toBeNull();
  });

  it("stops asking when unmounted and drops a late answer", async () => {
    let answer: (v: unknown) => void = () => {};
    monitors.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    const { unmount } = render(<MonitorsView initial={LIST} run={runner()} canRun />);
    await act(async () => vi.advanceTimersByTime(4000));
    unmount();
    await act(async () => answer({ monitors: polled }));
    await act(async () => vi.advanceTimersByTime(12000));
    expect(monitors).toHaveBeenCalledTimes(1);
  });
});

describe("MonitorsView ages", () => {
  const status = (label: string) => rowOf(label).querySelector(".faint")!.textContent;

  it.each([
    ["fails", () => Promise.reject(new Error("Bad Gateway"))],
    ["never answers", () => new Promise(() => {})],
    ["answers without a list", () => Promise.resolve({})],
  ])("are told to now while the poll %s", async (_name, answer) => {
    monitors.mockImplementation(answer);
    render(<MonitorsView initial={LIST} run={runner()} canRun />);
    expect(status("Grabien watch")).toBe("3 clips · 2m ago");
    await act(async () => vi.advanceTimersByTime(600_000));
    expect(status("Grabien watch")).toBe("3 clips · 12m ago");
  });

  it.each([
    ["fails", () => Promise.reject(new Error("Bad Gateway"))],
    ["never answers", () => new Promise(() => {})],
  ])("of a reload's list are told to now while the poll %s", async (_name, answer) => {
    monitors.mockImplementation(answer);
    const run = runner();
    const { rerender } = render(<MonitorsView initial={LIST} run={run} canRun />);
    // Three seconds past the last turn of the poll.
    await act(async () => vi.advanceTimersByTime(603_000));
    const reloaded = [
      { id: "g", label: "Grabien watch", enabled: true, last_run: ago(0) },
      {
        id: "w",
        label: "Wire",
        enabled: true,
        last_run: new Date(Date.now() - 62_000).toISOString(),
      },
    ];
    rerender(<MonitorsView initial={reloaded} run={run} canRun />);
    expect(status("Wire")).toBe("ok · 2m ago");
    expect(status("Grabien watch")).toBe("ok · 11m ago");
  });
});

describe("MonitorsView with a big list", () => {
  // Fresh objects on every call, as every answer brings them.
  const big = (changed = -1): Monitor[] =>
    Array.from({ length: 250 }, (_, i) => ({
      id: `m${i}`,
      label: i === changed ? "Changed chore" : `Chore ${i}`,
      enabled: true,
      last_result: { clips: i },
      last_run: ago(50),
    }));

  beforeEach(() => {
    drawn.rows = 0;
    // jsdom has no intersection observer: blocks past the first wait; the first is drawn.
    globalThis.IntersectionObserver = class {
      observe() {}
      disconnect() {}
    } as unknown as typeof IntersectionObserver;
  });

  it("draws the first block, then no row for an unchanged answer and one for one change", async () => {
    monitors.mockImplementation(async () => ({ monitors: big() }));
    render(<MonitorsView initial={big()} run={runner()} canRun />);
    expect(drawn.rows).toBe(100);
    await act(async () => vi.advanceTimersByTime(4000));
    expect(monitors).toHaveBeenCalledTimes(1);
    expect(drawn.rows).toBe(100);
    monitors.mockImplementation(async () => ({ monitors: big(7) }));
    await act(async () => vi.advanceTimersByTime(4000));
    expect(drawn.rows).toBe(101);
    expect(screen.getAllByText("Changed chore")).toHaveLength(1);
  });

  it("moves the ages on at each answer, unchanged or not, without drawing the rows", async () => {
    monitors.mockImplementation(async () => ({ monitors: big() }));
    render(<MonitorsView initial={big()} run={runner()} canRun />);
    expect(rowOf("Chore 0").querySelector(".faint")!.textContent).toBe("0 clips · 50s ago");
    await act(async () => vi.advanceTimersByTime(4000));
    expect(rowOf("Chore 0").querySelector(".faint")!.textContent).toBe("0 clips · 54s ago");
    await act(async () => vi.advanceTimersByTime(8000));
    expect(rowOf("Chore 0").querySelector(".faint")!.textContent).toBe("0 clips · 2m ago");
    expect(drawn.rows).toBe(100);
  });
});
