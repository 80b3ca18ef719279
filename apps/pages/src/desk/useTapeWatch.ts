import { useEffect, type RefObject } from "react";
import { usePoll } from "../hooks/usePoll";
import { api, refused } from "../api";
import type { TapePatch } from "./transcribeRun";
import type { Cue, JobState } from "../api";
import type { Latest } from "../hooks/useLatest";

export const TAPE_WATCH_MS = 2_500;

interface Watch {
  // Names the tape being watched; a change restarts the watch.
  hands?: number;
  mediaPath: string;
  transcriptPath: string;
  transcriptId: string;
  generationRef: RefObject<number>;
  /** The order of the requests that replace the cues (a rename's too). */
  cuesLatest: Latest;
  reset: () => void;
  update: (patch: TapePatch) => void;
}

type Pass = { running: boolean; cues: Cue[] | undefined };

// Keeps the shown tape in step with the host: a pass at once and then every
// 2.5 s, passed over while the last one is unanswered. A pass's cues (or the
// emptying of a failed pass) are dropped once a later request for the cues
// has left. A restart, or the tab closing, ends the old watch, aborting its
// open pass, and moves the run generation on, so a transcription run of the
// old tape stops too.
export function useTapeWatch({
  hands = 0,
  mediaPath,
  transcriptPath,
  transcriptId,
  generationRef,
  cuesLatest,
  reset,
  update,
}: Watch): void {
  const subject = [mediaPath, transcriptPath, transcriptId, hands];
  // Declared before the poll, so that a restart resets before its first pass.
  useEffect(() => {
    generationRef.current += 1;
    reset();
    return () => {
      generationRef.current += 1;
    };
    // The watch is keyed on the composer's three fields, not on the composer object.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, subject);

  usePoll(
    async (signal): Promise<Pass> => {
      const job: JobState = (await api.tapeJob(signal)) ?? {};
      signal.throwIfAborted();
      const patch: TapePatch = {};
      if (job.pct != null) patch.pct = job.pct;
      if (typeof job.stage === "string" && job.stage !== "") patch.stage = job.stage;
      if (job.status === "running") patch.status = "running";
      update(patch);
      const tape: { cues?: Cue[] } = (await api.tape(signal)) ?? {};
      return { running: job.status === "running", cues: tape.cues };
    },
    {
      periodMs: TAPE_WATCH_MS,
      immediate: true,
      latest: cuesLatest,
      onAnswer: ({ running, cues }) => {
        if (Array.isArray(cues) && cues.length > 0) {
          update(running ? { cues } : { cues, status: "ready" });
        }
      },
      // A pass the clip's line refused or aborted says nothing of the tape.
      onError: (failure) => {
        if (!refused(failure)) update({ cues: [] });
      },
    },
    subject,
  );
}
