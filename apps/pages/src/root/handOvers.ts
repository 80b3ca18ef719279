import { CLIP_UNKNOWN, type ClipGate, type HandOverHow } from "../api";
import type { Run } from "../shared/types";

/**
 * The runner's actions that move the host to another draft: what the clip's
 * controls say while they run, and what was not done when one is given up.
 */
export const HAND_OVERS: Readonly<Record<string, HandOverHow>> = {
  select: { why: "The box waits for the selected clip's draft.", not: "the clip was not changed" },
  upload: { why: "The box waits for the uploaded clip's draft.", not: "the clip was not uploaded" },
  account: {
    why: "The box waits while the posting account changes.",
    not: "the posting account was not changed",
  },
  out: { why: "The box waits while you sign out.", not: "you were not signed out", anyway: true },
};

export interface HandOverLine {
  gate: Pick<ClipGate, "alone" | "shut">;
  /** The box's first step: its unsaved text saved for its own draft. */
  prepare: () => Promise<void> | null;
  /** Loads the bootstrap, which names the host's clip when it was not known. */
  reload: () => Promise<unknown>;
}

/**
 * The runner with the hand-overs taking the clip's line alone. One given up
 * puts its reason into the runner's error text, which every tab shows; one
 * whose answer was lost has the bootstrap reloaded at once, so that the host
 * names its clip before anything works on it again.
 */
export function handOverRuns(run: Run, { gate, prepare, reload }: HandOverLine): Run {
  return async (label, action, options) => {
    const how = Object.hasOwn(HAND_OVERS, label) ? HAND_OVERS[label] : undefined;
    if (how === undefined) return run(label, action, options);
    const why = await gate.alone(
      how,
      (answered) =>
        run(
          label,
          async () => {
            try {
              return await action();
            } finally {
              answered();
            }
          },
          options,
        ),
      prepare,
    );
    if (why !== null) await run(label, () => Promise.reject(new Error(why)), { quiet: true });
    // A failed reload leaves the line shut; the next bootstrap that loads names the clip.
    else if (gate.shut() === CLIP_UNKNOWN) await reload().catch(() => {});
  };
}
