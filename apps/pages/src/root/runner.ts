import { failureText } from "../shared/failureText";
import type { Run } from "../shared/types";

export interface RunnerHooks<Mark = unknown> {
  setBusy: (label: string | null) => void;
  setError: (text: string | null) => void;
  /** Notes where the draft stands as an action begins. */
  mark?: () => Mark;
  /** Reloads the bootstrap after a successful action begun at `since`. */
  reload: (since?: Mark) => Promise<unknown>;
}

/**
 * The action runner: sets the busy label, runs the action, reloads the
 * bootstrap after a success, puts any failure into the error text and
 * clears the busy label. It never fails and does not serialise actions. A
 * quiet action only clears the error text and reports its failure.
 */
export function makeRunner<Mark>({ setBusy, setError, mark, reload }: RunnerHooks<Mark>): Run {
  return async (label, action, { quiet = false } = {}) => {
    if (!quiet) setBusy(label);
    setError(null);
    try {
      const since = mark?.();
      await action();
      if (!quiet) await reload(since);
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      if (!quiet) setBusy(null);
    }
  };
}
