import { failureText } from "../shared/failureText";
import type { Run } from "../shared/types";

export interface RunnerHooks {
  setBusy: (label: string | null) => void;
  setError: (text: string | null) => void;
  /** Reloads the bootstrap after a successful action. */
  reload: () => Promise<unknown>;
}

/**
 * The action runner: sets the busy label, runs the action, reloads the
 * bootstrap after a success, puts any failure into the error text and
 * clears the busy label. It never fails and does not serialise actions. A
 * quiet action only clears the error text and reports its failure.
 */
export function makeRunner({ setBusy, setError, reload }: RunnerHooks): Run {
  return async (label, action, { quiet = false } = {}) => {
    if (!quiet) setBusy(label);
    setError(null);
    try {
      await action();
      if (!quiet) await reload();
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      if (!quiet) setBusy(null);
    }
  };
}
