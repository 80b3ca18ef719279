import { describe, expect, it } from "vitest";
import { runTranscription, type RunDeps, type TapePatch } from "./transcribeRun";
import type { Cue, JobState } from "../api";
import { readTapeAnswer } from "../client/answers";

const cue = (text: string): Cue => ({ id: text, t: 0, speaker: "A", text });

interface Script {
  start?: { status?: string; error?: string } | Error;
  jobs?: (JobState | Error)[];
  // The job answer once the scripted ones run out.
  rest?: JobState;
  tape?: Cue[] | Error;
  cleaned?: { cues?: Cue[] } | Error;
  clean?: boolean;
  // Stop being current after this many job answers.
  staleAfterJobs?: number;
}

async function drive(script: Script) {
  let clock = 0;
  let jobCalls = 0;
  let current = true;
  const calls: string[] = [];
  const state: TapePatch = {};
  const patches: TapePatch[] = [];
  const answer = <T>(value: T | Error): Promise<T> =>
    value instanceof Error ? Promise.reject(value) : Promise.resolve(value);
  const deps: RunDeps = {
    transcribe: () => (calls.push("transcribe"), answer(script.start ?? { status: "queued" })),
    tapeJob: () => {
      calls.push("job");
      const job = script.jobs?.[jobCalls] ?? script.rest ?? { status: "running" };
      jobCalls += 1;
      if (script.staleAfterJobs === jobCalls) current = false;
      return answer(job);
    },
    tape: () => (
      calls.push("tape"),
      answer(script.tape instanceof Error ? script.tape : { cues: script.tape })
    ),
    cleanTape: () => (calls.push("clean"), answer(script.cleaned ?? {})),
    wait: async (ms) => {
      clock += ms;
    },
    clock: () => clock,
    isCurrent: () => current,
    update: (patch) => (patches.push({ ...patch }), Object.assign(state, patch)),
    clean: script.clean ?? false,
  };
  await runTranscription(deps);
  return { state, patches, calls, jobCalls, clock };
}

describe("runTranscription", () => {
  it.each<[string, Script, TapePatch]>([
    [
      "ready at once loads the tape",
      { start: { status: "ready" }, tape: [cue("hi")] },
      { status: "ready", stage: "ready", message: null },
    ],
    [
      "a refused start shows the host's text",
      { start: { status: "error", error: "no audio" } },
      { status: "error", message: "no audio" },
    ],
    [
      "a refused start without text",
      { start: { status: "error" } },
      { status: "error", message: "transcribe failed" },
    ],
    [
      "the job's progress and then ready",
      {
        jobs: [
          { status: "running", pct: 40, stage: "whisper" },
          { status: "ready", pct: 100 },
        ],
        tape: [cue("a")],
      },
      { status: "ready", stage: "ready", pct: null },
    ],
    [
      "a failed job",
      { jobs: [{ status: "running" }, { status: "error", error: "model gone" }] },
      { status: "error", message: "model gone" },
    ],
    [
      "a failed job without text",
      { jobs: [{ status: "error", error: "" }] },
      { status: "error", message: "transcribe failed" },
    ],
    [
      "a failed request shows its message",
      { jobs: [new Error("Bad Gateway")] },
      { status: "error", message: "Bad Gateway" },
    ],
    [
      "a failed tape request",
      { start: { status: "ready" }, tape: new Error("gone") },
      { status: "error", message: "gone" },
    ],
    // The limit passes: a tape with cues ends ready, none ends as the failure it is.
    ["the limit with cues on file", { tape: [cue("late")] }, { status: "ready", stage: "ready" }],
    [
      "the limit without cues",
      { tape: [] },
      { status: "error", message: "transcribe failed", cues: [] },
    ],
  ])("%s", async (_name, script, expected) => {
    const { state } = await drive(script);
    expect(state).toMatchObject(expected);
  });

  it("asks for no job when the start answers ready", async () => {
    const { calls } = await drive({ start: { status: "ready" }, tape: [cue("hi")] });
    expect(calls).toEqual(["transcribe", "tape"]);
  });

  it("passes the job's progress on and stops asking once it is ready", async () => {
    const { patches, jobCalls, calls } = await drive({
      jobs: [
        { status: "running", pct: 40, stage: "whisper" },
        { status: "running", stage: "" },
        { status: "ready", pct: 100 },
      ],
      rest: { status: "error", error: "asked past ready" },
      tape: [cue("a")],
    });
    expect(jobCalls).toBe(3);
    expect(calls).toEqual(["transcribe", "job", "job", "job", "tape"]);
    expect(patches.slice(1, 4)).toEqual([{ pct: 40, stage: "whisper" }, {}, { pct: 100 }]);
  });

  it("asks every two seconds and gives up after ten minutes", async () => {
    const { jobCalls, clock, calls } = await drive({ tape: [] });
    // 600 s of asking every 2 s.
    expect(jobCalls).toBe(300);
    expect(clock).toBe(600_000);
    expect(calls.at(-1)).toBe("tape");
  });

  it("stops at once when its clip is no longer current", async () => {
    const { state, calls } = await drive({
      jobs: [{ status: "running", pct: 10 }, { status: "ready" }],
      staleAfterJobs: 1,
      tape: [cue("x")],
    });
    expect(calls).toEqual(["transcribe", "job"]);
    expect(state).toEqual({ status: "running", message: null, pct: null, stage: "audio" });
  });

  it.each<[string, Script, string[], TapePatch]>([
    [
      "cleans when asked",
      {
        start: { status: "ready" },
        tape: [cue("raw")],
        cleaned: { cues: [cue("clean")] },
        clean: true,
      },
      ["clean"],
      { status: "ready", message: null },
    ],
    [
      "keeps the tape when cleaning gives no cues",
      { start: { status: "ready" }, tape: [cue("raw")], cleaned: {}, clean: true },
      ["raw"],
      { status: "ready" },
    ],
    // What the tape reader gives for cues that are not a list: no list.
    ...["x", {}, 5].map((cues): [string, Script, string[], TapePatch] => [
      `keeps the tape when the cleaned cues are ${JSON.stringify(cues)}`,
      {
        start: { status: "ready" },
        tape: [cue("raw")],
        cleaned: readTapeAnswer({ cues }),
        clean: true,
      },
      ["raw"],
      { status: "ready" },
    ]),
    [
      "keeps the tape and shows a failed cleaning",
      {
        start: { status: "ready" },
        tape: [cue("raw")],
        cleaned: new Error("grok down"),
        clean: true,
      },
      ["raw"],
      { status: "ready", message: "grok down" },
    ],
    [
      "does not clean otherwise",
      { start: { status: "ready" }, tape: [cue("raw")], cleaned: { cues: [cue("clean")] } },
      ["raw"],
      { status: "ready" },
    ],
  ])("%s", async (_name, script, texts, expected) => {
    const { state, calls } = await drive(script);
    expect(state.cues?.map((c) => c.text)).toEqual(texts);
    expect(state).toMatchObject(expected);
    expect(calls.includes("clean")).toBe(script.clean === true);
  });
});
