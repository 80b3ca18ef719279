import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api, type Bootstrap, type Clip } from "../api";
import { draftQueue } from "../drafts/draftQueue";
import { DeskView } from "./DeskView";
import { createClipGate } from "../client/clipGate";

const testGate = createClipGate();

vi.mock("../api", async (original) => ({
  ...(await original<typeof import("../api")>()),
  api: {
    clips: vi.fn(),
    stt: vi.fn(),
    tapeJob: vi.fn(),
    tape: vi.fn(),
    probe: vi.fn(),
    syncClips: vi.fn(),
    downloadUrl: (path: string) => `/api/clips/download?src=${encodeURIComponent(path)}`,
  },
  mediaUrl: (path: string) => `/api/media?src=${encodeURIComponent(path)}`,
}));
const mocked = vi.mocked(api);

// Counts the rows the rail draws.
const drawn = vi.hoisted(() => ({ rows: 0 }));
vi.mock(import("./ClipButton"), async (original) => {
  const real = await original();
  const { createElement, memo } = await import("react");
  const Counted = (props: React.ComponentProps<typeof real.ClipButton>) => {
    drawn.rows += 1;
    return createElement(real.ClipButton, props);
  };
  return { ...real, ClipButton: memo(Counted) as unknown as typeof real.ClipButton };
});

// Counts the speech-to-text options the tab draws.
const options = vi.hoisted(() => ({ drawn: 0 }));
vi.mock(import("./SttOption"), async (original) => {
  const real = await original();
  const { createElement, memo } = await import("react");
  const Counted = (props: React.ComponentProps<typeof real.SttOption>) => {
    options.drawn += 1;
    return createElement(real.SttOption, props);
  };
  return { ...real, SttOption: memo(Counted) as unknown as typeof real.SttOption };
});

const clips = (n: number, changed = -1): Clip[] =>
  Array.from({ length: n }, (_, i) => ({
    path: `c${i}.mp4`,
    label: `Clip ${i}`,
    kind: "dvr",
    has_draft: i === changed,
  }));

const boot = {
  user: { id: "u1" },
  users: [],
  gates: { propose: "open" },
  connections: [],
  composer: { body: "", media_path: "", transcript_path: "", transcript_id: "" },
  clips: clips(250),
} as unknown as Bootstrap;

function show() {
  const saver = {
    ...draftQueue({ send: async () => {}, report: () => {}, show: () => {}, gate: testGate }),
    body: "",
    error: null,
    shut: null,
    hands: 0,
    gate: testGate,
  };
  const props = {
    boot,
    busy: null,
    grokGate: "open",
    run: vi.fn(async (_label: string, action: () => Promise<unknown>) => void (await action())),
  };
  const view = render(<DeskView {...props} saver={saver} onSelect={() => {}} />);
  // A keystroke in the draft: a new text and, from the root, a new selection function.
  const type = (body: string) =>
    view.rerender(<DeskView {...props} saver={{ ...saver, body }} onSelect={() => {}} />);
  return { ...view, type };
}

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => {
  vi.useFakeTimers();
  // jsdom has no intersection observer: pages past the first wait; the first is drawn.
  globalThis.IntersectionObserver = class {
    observe() {}
    disconnect() {}
  } as unknown as typeof IntersectionObserver;
  for (const fn of Object.values(mocked))
    if (vi.isMockFunction(fn)) (fn as ReturnType<typeof vi.fn>).mockReset().mockResolvedValue({});
  drawn.rows = 0;
});
afterEach(() => vi.useRealTimers());

describe("the clip rail with a big list", () => {
  it("draws the first page, then no row for an unchanged list or a keystroke, one for one change", async () => {
    mocked.clips.mockResolvedValue({ clips: clips(250) });
    const view = show();
    await advance(0);
    expect(drawn.rows).toBe(100);
    await advance(4000);
    expect(mocked.clips).toHaveBeenCalledTimes(1);
    view.type("a");
    expect(drawn.rows).toBe(100);
    mocked.clips.mockResolvedValue({ clips: clips(250, 7) });
    await advance(4000);
    expect(drawn.rows).toBe(101);
    expect(screen.getAllByText("dvr · draft")).toHaveLength(1);
  });
});

describe("the clip list's writers", () => {
  it("drops a poll answer that left before a sync, and shows the sync's list", async () => {
    let answer!: (list: { clips: Clip[] }) => void;
    mocked.clips.mockReturnValue(new Promise((done) => (answer = done)) as never);
    mocked.syncClips.mockResolvedValue({ clips: [{ path: "new.mp4", label: "Synced" }] });
    show();
    await advance(4000);
    expect(mocked.clips).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Sync" }));
    await advance(0);
    expect(screen.getByText("Synced")).toBeTruthy();
    await act(async () => answer({ clips: clips(3) }));
    expect(screen.getByText("Synced")).toBeTruthy();
    expect(screen.queryByText("Clip 0")).toBeNull();
  });
});

describe("the speech-to-text levels with a big list", () => {
  // A fresh state on every call, as every answer brings it.
  const stt = (changed = -1) => ({
    level: "base",
    levels: Array.from({ length: 300 }, (_, i) => ({
      id: i === 0 ? "base" : `l${i}`,
      label: i === changed ? "Changed" : `Level ${i}`,
      ready: true,
    })),
  });

  it("draws no option for an unchanged answer, and one for one change", async () => {
    mocked.stt.mockImplementation(async () => stt());
    show();
    await advance(0);
    const first = options.drawn;
    expect(first).toBeGreaterThanOrEqual(300);
    await advance(2000);
    expect(mocked.stt).toHaveBeenCalledTimes(2);
    expect(options.drawn).toBe(first);
    mocked.stt.mockImplementation(async () => stt(9));
    await advance(2000);
    expect(options.drawn).toBe(first + 1);
    expect(screen.getByRole("option", { name: "Changed" })).toBeTruthy();
  });
});
