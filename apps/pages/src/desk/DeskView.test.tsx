import { act, fireEvent, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api, type Bootstrap } from "../api";
import { readTapeAnswer } from "../client/answers";
import { draftQueue } from "../drafts/draftQueue";
import { DeskView } from "./DeskView";
import { createClipGate } from "../client/clipGate";
import { later } from "../shared/later";

const testGate = createClipGate();

vi.mock("../api", async (original) => ({
  ...(await original<typeof import("../api")>()),
  api: {
    clips: vi.fn(),
    stt: vi.fn(),
    setStt: vi.fn(),
    tapeJob: vi.fn(),
    tape: vi.fn(),
    probe: vi.fn(),
    transcribe: vi.fn(),
    cleanTape: vi.fn(),
    labelSpeaker: vi.fn(),
    syncClips: vi.fn(),
    uploadClip: vi.fn(),
    clipboard: vi.fn(),
    downloadUrl: (path: string) => `/api/clips/download?src=${encodeURIComponent(path)}`,
  },
  mediaUrl: (path: string) => `/api/media?src=${encodeURIComponent(path)}`,
}));
const mocked = vi.mocked(api);

const boot = (media: string): Bootstrap =>
  ({
    user: { id: "u1" },
    users: [],
    gates: { propose: "open" },
    connections: [],
    composer: { body: "", media_path: media, transcript_path: "", transcript_id: "" },
    clips: [{ path: media, label: media, kind: "dvr", selected: true }],
  }) as Bootstrap;

function show(media: string) {
  const props = {
    saver: {
      ...draftQueue({ send: async () => {}, report: () => {}, show: () => {}, gate: testGate }),
      body: "",
      error: null,
      shut: null,
      hands: 0,
      gate: testGate,
    },
    busy: null,
    grokGate: "open",
    onSelect: vi.fn(),
    run: vi.fn(async () => {}),
  };
  const view = render(
    <StrictMode>
      <DeskView boot={boot(media)} {...props} />
    </StrictMode>,
  );
  return {
    ...view,
    run: props.run,
    attach: (next: string) =>
      view.rerender(
        <StrictMode>
          <DeskView boot={boot(next)} {...props} />
        </StrictMode>,
      ),
  };
}

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const cue = (text: string, speaker = "A") => ({ id: text, t: 0, tEnd: 1, speaker, text });

beforeEach(() => {
  vi.useFakeTimers();
  // jsdom lays nothing out.
  Element.prototype.scrollIntoView = vi.fn();
  for (const fn of Object.values(mocked))
    if (vi.isMockFunction(fn)) (fn as ReturnType<typeof vi.fn>).mockReset().mockResolvedValue({});
  mocked.clips.mockResolvedValue({ clips: [] });
  mocked.tapeJob.mockResolvedValue({ status: "idle" });
  mocked.tape.mockResolvedValue({ cues: [] });
});
afterEach(() => {
  vi.useRealTimers();
});

describe("DeskView polls", () => {
  it("keeps one timer of each kind under strict mode's double mount", async () => {
    const view = show("a.mp4");
    await advance(0);
    const atStart = [mocked.clips, mocked.stt, mocked.tapeJob].map((fn) => fn.mock.calls.length);
    // The clip list waits 4 s; the levels and the tape are asked at once.
    expect(atStart[0]).toBe(0);
    await advance(20_000);
    const counts = [mocked.clips, mocked.stt, mocked.tapeJob].map(
      (fn, i) => fn.mock.calls.length - atStart[i],
    );
    expect(counts).toEqual([20_000 / 4_000, 20_000 / 2_000, 20_000 / 2_500]);
    view.unmount();
    const after = [mocked.clips, mocked.stt, mocked.tapeJob].map((fn) => fn.mock.calls.length);
    await advance(20_000);
    expect([mocked.clips, mocked.stt, mocked.tapeJob].map((fn) => fn.mock.calls.length)).toEqual(
      after,
    );
  });

  it("drops a tape answer for a clip no longer attached", async () => {
    const late = later<{ cues: ReturnType<typeof cue>[] }>();
    mocked.tape.mockReturnValue(late.promise);
    const view = show("a.mp4");
    await advance(0);
    mocked.tape.mockResolvedValue({ cues: [cue("new tape")] });
    view.attach("b.mp4");
    await advance(0);
    const doc = () =>
      [...view.container.querySelectorAll(".tx-graf")].map((graf) => graf.textContent).join("|");
    expect(doc()).toBe("new tape ");
    await act(async () => late.resolve({ cues: [cue("old tape")] }));
    expect(doc()).toBe("new tape ");
  });

  it("drops a probe answer for a clip no longer attached", async () => {
    const late = later<{ duration: number }>();
    mocked.probe.mockReturnValueOnce(late.promise);
    const view = show("a.mp4");
    await advance(0);
    mocked.probe.mockResolvedValue({ duration: 12 });
    view.attach("b.mp4");
    await advance(0);
    await act(async () => late.resolve({ duration: 99 }));
    const marks = view.container.querySelectorAll(".mark-time");
    expect([...marks].map((m) => m.textContent)).toEqual(["00:00.0", "00:12.0"]);
  });
});

describe("a speaker's rename being typed", () => {
  const field = () => screen.queryByRole("textbox", { name: "Speaker name" });
  async function startRename(view: ReturnType<typeof show>) {
    await advance(0);
    fireEvent.doubleClick(view.container.querySelector(".tx-speakers .tx-sp")!);
    fireEvent.change(field()!, { target: { value: "Chief" } });
  }

  it.each(["tape", "tapeJob"] as const)("survives a %s pass that fails", async (op) => {
    mocked.tape.mockResolvedValue({ cues: [cue("Fire out.")] });
    const view = show("a.mp4");
    await startRename(view);
    mocked[op].mockRejectedValueOnce(new Error("Internal Server Error"));
    await advance(2_500);
    expect(field()).toHaveValue("Chief");
    await advance(2_500);
    expect(field()).toHaveValue("Chief");
    fireEvent.keyDown(field()!, { key: "Enter" });
    expect(view.run).toHaveBeenCalledWith("label", expect.any(Function));
  });

  it("goes with the tape when another clip is attached", async () => {
    mocked.tape.mockResolvedValue({ cues: [cue("Fire out.")] });
    const view = show("a.mp4");
    await startRename(view);
    mocked.tape.mockResolvedValue({ cues: [cue("Vote passed.", "B")] });
    view.attach("b.mp4");
    await advance(0);
    expect(field()).toBeNull();
    expect(view.container.querySelector(".tx-speakers")?.textContent).toBe("SpeakerB");
  });

  it("is not there to keep: a failed pass empties the transcript", async () => {
    mocked.tape.mockResolvedValue({ cues: [cue("Fire out.")] });
    const view = show("a.mp4");
    await advance(0);
    mocked.tape.mockRejectedValueOnce(new Error("Internal Server Error"));
    await advance(2_500);
    expect(screen.getByText("No tape")).toBeInTheDocument();
    expect(view.container.querySelector(".tx-speakers")).toBeNull();
  });
});

describe("a malformed tape", () => {
  it("shows what can be read and keeps watching", async () => {
    mocked.tape.mockResolvedValue(
      readTapeAnswer({
        cues: [
          { id: "a", t: 0, tEnd: 2, speaker: "A", words: [{ t: 0.1 }, { w: "kept", t: 0.5 }] },
          { id: "b", t: "soon", speaker: "A", text: "no start" },
          null,
          { id: "c", t: 3, tEnd: 4, speaker: { name: "B" }, text: 42 },
          { id: "d", t: 5, tEnd: 6, speaker: "A", text: "still here" },
        ],
      }),
    );
    const view = show("a.mp4");
    await advance(0);
    const doc = () =>
      [...view.container.querySelectorAll(".tx-graf")].map((graf) => graf.textContent).join("|");
    expect(doc()).toContain("kept");
    expect(doc()).toContain("still here");
    expect(doc()).not.toContain("no start");
    const asked = mocked.tape.mock.calls.length;
    await advance(2_500);
    expect(mocked.tape.mock.calls.length).toBe(asked + 1);
    expect(doc()).toContain("still here");
  });
});

describe("transcription run", () => {
  it("ends in error when the wait runs out and the host has no tape", async () => {
    mocked.transcribe.mockResolvedValue({ status: "running" });
    mocked.tapeJob.mockResolvedValue({ status: "queued", pct: 5 });
    show("a.mp4");
    await advance(0);
    await act(async () => screen.getByRole("button", { name: "Transcribe" }).click());
    await advance(600_000 + 2_000);
    expect(screen.getByText("transcribe failed")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Transcribe" })).toBeEnabled();
  });

  it("keeps its tape when a watch pass that left before it answers later", async () => {
    mocked.transcribe.mockResolvedValue({ status: "ready" });
    const view = show("a.mp4");
    await advance(0);
    const older = later<{ cues: ReturnType<typeof cue>[] }>();
    mocked.tape.mockReturnValueOnce(older.promise);
    await advance(2_500);
    mocked.tape.mockResolvedValue({ cues: [cue("run tape")] });
    await act(async () => screen.getByRole("button", { name: "Transcribe" }).click());
    await advance(0);
    const doc = () =>
      [...view.container.querySelectorAll(".tx-graf")].map((graf) => graf.textContent).join("|");
    expect(doc()).toBe("run tape ");
    await act(async () => older.resolve({ cues: [cue("watch tape")] }));
    expect(doc()).toBe("run tape ");
  });
});
