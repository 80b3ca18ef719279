import { useEffect, type RefObject } from "react";
import { api } from "../api";
import type { TapePatch } from "./transcribeRun";
import type { Cue, JobState } from "../api";
import type { Latest } from "../hooks/useLatest";

export const TAPE_WATCH_MS = 2_500;

interface Watch {
  // Names the tape being watched; a change restarts the watch.
  mediaPath: string;
  transcriptPath: string;
  transcriptId: string;
  generationRef: RefObject<number>;
  /** The order of the requests that replace the cues (a rename's too). */
  cuesLatest: Latest;
  reset: () => void;
  update: (patch: TapePatch) => void;
}

// Keeps the shown tape in step with the host: a pass at once and then every
// 2.5 s, passed over while the last one is unanswered, so a host that never
// ends an answer holds one pass, never more. A pass's cues (or the emptying
// of a failed pass) are dropped once a later request for the cues has left.
// A restart, or the tab closing, ends the old watch and moves the run
// generation on, so a transcription run of the old tape stops too.
export function useTapeWatch({
  mediaPath,
  transcriptPath,
  transcriptId,
  generationRef,
  cuesLatest,
  reset,
  update,
}: Watch): void {
  useEffect(() => {
    let live = true;
    let waiting = false;
    generationRef.current += 1;
    reset();
    const pass = async () => {
      if (waiting) return;
      waiting = true;
      const current = cuesLatest.ask();
      try {
        const job: JobState = (await api.tapeJob()) ?? {};
        if (!live) return;
        const patch: TapePatch = {};
        if (job.pct != null) patch.pct = job.pct;
        if (typeof job.stage === "string" && job.stage !== "") patch.stage = job.stage;
        if (job.status === "running") patch.status = "running";
        update(patch);
        const tape: { cues?: Cue[] } = (await api.tape()) ?? {};
        if (!live || !current()) return;
        if (Array.isArray(tape.cues) && tape.cues.length > 0) {
          update(
            job.status === "running" ? { cues: tape.cues } : { cues: tape.cues, status: "ready" },
          );
        }
      } catch {
        if (live && current()) update({ cues: [] });
      } finally {
        waiting = false;
      }
    };
    void pass();
    const timer = setInterval(pass, TAPE_WATCH_MS);
    return () => {
      live = false;
      clearInterval(timer);
      generationRef.current += 1;
    };
    // The watch is keyed on the composer's three fields, not on the composer object.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [mediaPath, transcriptPath, transcriptId]);
}
