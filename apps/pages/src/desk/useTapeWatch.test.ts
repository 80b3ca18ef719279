import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api, type Cue } from "../api";
import { createLatest } from "../hooks/useLatest";
import type { TapePatch } from "./transcribeRun";
import { useTapeWatch } from "./useTapeWatch";

// The watch's period: a pass at once and then every 2.5 s.
const TAPE_WATCH_MS = 2_500;

vi.mock("../api", async (original) => ({
  ...(await original<typeof import("../api")>()),
  api: { tapeJob: vi.fn(), tape: vi.fn() },
}));
const mocked = vi.mocked(api);

const cue: Cue = { id: "c1", t: 0, tEnd: 1, speaker: "A", text: "hello" };

function watch(media = "a.mp4", cuesLatest = createLatest()) {
  const generationRef = { current: 0 };
  const reset = vi.fn();
  const patches: TapePatch[] = [];
  const update = (patch: TapePatch) => patches.push(patch);
  const view = renderHook(
    ({ mediaPath }) =>
      useTapeWatch({
        mediaPath,
        transcriptPath: "",
        transcriptId: "",
        generationRef,
        cuesLatest,
        reset,
        update,
      }),
    { initialProps: { mediaPath: media } },
  );
  return { ...view, generationRef, reset, patches };
}

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

beforeEach(() => {
  vi.useFakeTimers();
  mocked.tapeJob.mockReset();
  mocked.tape.mockReset();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("a tape watch pass", () => {
  it.each<[string, unknown, unknown, TapePatch[]]>([
    [
      "a running job and a tape",
      { status: "running", pct: 40, stage: "words" },
      { cues: [cue] },
      [{ pct: 40, stage: "words", status: "running" }, { cues: [cue] }],
    ],
    [
      "a finished job and a tape",
      { status: "ready", pct: 0, stage: "" },
      { cues: [cue] },
      [{ pct: 0 }, { cues: [cue], status: "ready" }],
    ],
    ["an idle job and an empty tape", { status: "idle" }, { cues: [] }, [{}]],
    ["a job with a stage that is not a text", { stage: 5 }, {}, [{}]],
    ["no answers at all", null, null, [{}]],
  ])("%s", async (_name, job, tape, patches) => {
    mocked.tapeJob.mockResolvedValue(job as never);
    mocked.tape.mockResolvedValue(tape as never);
    const view = watch();
    await settle();
    expect(view.patches).toStrictEqual(patches);
  });

  it.each([
    ["the job", true],
    ["the tape", false],
  ])("empties the cues when asking for %s fails", async (_name, jobFails) => {
    if (jobFails) mocked.tapeJob.mockRejectedValue(new Error("down"));
    else mocked.tapeJob.mockResolvedValue({ status: "idle" });
    mocked.tape.mockRejectedValue(new Error("down"));
    const view = watch();
    await settle();
    expect(view.patches).toStrictEqual(jobFails ? [{ cues: [] }] : [{}, { cues: [] }]);
  });
});

describe("the tape watch", () => {
  it("moves the run generation on and resets at each start and at the end", async () => {
    mocked.tapeJob.mockResolvedValue({});
    mocked.tape.mockResolvedValue({});
    const view = watch("a.mp4");
    await settle();
    expect([view.generationRef.current, view.reset.mock.calls.length]).toEqual([1, 1]);
    view.rerender({ mediaPath: "b.mp4" });
    await settle();
    expect([view.generationRef.current, view.reset.mock.calls.length]).toEqual([3, 2]);
    view.unmount();
    expect(view.generationRef.current).toBe(4);
  });

  it.each([
    ["an answer", true],
    ["a failure", false],
  ])("asks every 2.5 s and drops %s that comes after it ended", async (_name, answers) => {
    let answer!: (job: object) => void;
    let fail!: (error: Error) => void;
    mocked.tapeJob.mockResolvedValue({});
    mocked.tape.mockResolvedValue({ cues: [cue] });
    const view = watch();
    await settle();
    await act(() => vi.advanceTimersByTimeAsync(TAPE_WATCH_MS * 2));
    expect(mocked.tapeJob).toHaveBeenCalledTimes(3);
    mocked.tapeJob.mockReturnValue(
      new Promise((done, reject) => ((answer = done), (fail = reject))),
    );
    await act(() => vi.advanceTimersByTimeAsync(TAPE_WATCH_MS));
    const seen = view.patches.length;
    view.unmount();
    await act(async () => (answers ? answer({ status: "running", pct: 5 }) : fail(new Error("x"))));
    expect(view.patches.length).toBe(seen);
  });
});

describe("a tape watch against a slow host", () => {
  function controlled<T>() {
    let answer!: (value: T) => void;
    let fail!: (error: Error) => void;
    const promise = new Promise<T>((done, reject) => ((answer = done), (fail = reject)));
    return { promise, answer, fail };
  }

  it("starts no pass while the last is unanswered, and goes on every 2.5 s once answered", async () => {
    const job = controlled<object>();
    mocked.tapeJob.mockReturnValue(job.promise as never);
    mocked.tape.mockResolvedValue({ cues: [cue] });
    watch();
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(mocked.tapeJob).toHaveBeenCalledTimes(1);
    mocked.tapeJob.mockResolvedValue({});
    await act(async () => job.answer({}));
    expect(mocked.tape).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(2499));
    expect(mocked.tapeJob).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(mocked.tapeJob).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["its cues", true],
    ["its failure", false],
  ])("drops %s once a later request for the cues has left", async (_name, answers) => {
    const latest = createLatest();
    const tape = controlled<object>();
    mocked.tapeJob.mockResolvedValue({});
    mocked.tape.mockReturnValue(tape.promise as never);
    const view = watch("a.mp4", latest);
    await settle();
    // A rename leaves while the pass waits for the tape.
    const rename = latest.ask();
    await act(async () =>
      answers ? tape.answer({ cues: [{ ...cue, speaker: "Old" }] }) : tape.fail(new Error("x")),
    );
    expect(view.patches).toStrictEqual([{}]);
    expect(rename()).toBe(true);

    // The next pass leaves after the rename: its cues are shown.
    mocked.tape.mockResolvedValue({ cues: [cue] });
    await act(() => vi.advanceTimersByTimeAsync(2500));
    expect(view.patches.at(-1)).toStrictEqual({ cues: [cue], status: "ready" });
  });
});
