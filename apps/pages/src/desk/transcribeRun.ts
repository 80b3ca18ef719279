import type { Cue, JobState } from "../api";
import { failureText } from "../shared/failureText";
import type { TapeStatus } from "./types";

// How long a run waits for the host's job, and how often it asks.
export const RUN_LIMIT_MS = 600_000;
export const RUN_CHECK_MS = 2_000;

export interface TapePatch {
  status?: TapeStatus;
  message?: string | null;
  pct?: number | null;
  stage?: string | null;
  cues?: Cue[];
}

export interface RunDeps {
  transcribe: () => Promise<{ status?: string; error?: string }>;
  tapeJob: () => Promise<JobState>;
  tape: () => Promise<{ cues?: Cue[] }>;
  cleanTape: () => Promise<{ cues?: Cue[] }>;
  wait: (ms: number) => Promise<void>;
  clock: () => number;
  // False once another clip or transcript was attached, or the tab closed.
  isCurrent: () => boolean;
  update: (patch: TapePatch) => void;
  // The level was not "base" and the composing gate was open when the run began.
  clean: boolean;
}

class Stale extends Error {}

// Transcribes the attached clip: starts the host's job, follows it, loads the
// tape and, when asked, has it cleaned. Every answer that arrives after the
// run's clip stopped being current ends the run without a trace.
export async function runTranscription(deps: RunDeps): Promise<void> {
  const { update } = deps;
  const current = <T>(value: T): T => {
    if (!deps.isCurrent()) throw new Stale();
    return value;
  };
  update({ status: "running", message: null, pct: null, stage: "audio" });
  try {
    const started = current(await deps.transcribe());
    if (started.status === "error") {
      update({ status: "error", message: started.error || "transcribe failed" });
      return;
    }
    let gaveUp = false;
    if (started.status !== "ready") {
      const began = deps.clock();
      gaveUp = true;
      while (deps.clock() - began < RUN_LIMIT_MS) {
        current(await deps.wait(RUN_CHECK_MS));
        const job = current(await deps.tapeJob());
        const patch: TapePatch = {};
        if (job.pct != null) patch.pct = job.pct;
        if (typeof job.stage === "string" && job.stage !== "") patch.stage = job.stage;
        update(patch);
        if (job.status === "ready") {
          gaveUp = false;
          break;
        }
        if (job.status === "error") {
          update({ status: "error", message: job.error || "transcribe failed" });
          return;
        }
      }
    }
    let cues = current(await deps.tape()).cues ?? [];
    update({ cues });
    // A job that never said "ready" and left no tape has failed, whatever
    // the wait's end looks like.
    if (gaveUp && cues.length === 0) {
      update({ status: "error", message: "transcribe failed" });
      return;
    }
    if (deps.clean) {
      update({ stage: "clean" });
      try {
        cues = current(await deps.cleanTape()).cues ?? cues;
        update({ cues });
      } catch (failure) {
        if (failure instanceof Stale) throw failure;
        current(undefined);
        update({ message: failureText(failure) });
      }
    }
    update({ pct: null, stage: "ready", status: "ready" });
  } catch (failure) {
    if (failure instanceof Stale || !deps.isCurrent()) return;
    update({ status: "error", message: failureText(failure) });
  }
}
