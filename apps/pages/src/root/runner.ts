import type { Run } from "./types";

/** A failure as the screens show it: its message when it has one, else the failure itself as text. */
export function failureText(failure: unknown): string {
  if (failure instanceof Error && failure.message) return failure.message;
  if (typeof failure === "object" && failure !== null && "message" in failure) {
    const message = (failure as { message: unknown }).message;
    if (typeof message === "string" && message) return message;
  }
  return String(failure);
}

export interface RunnerHooks {
  setBusy: (label: string | null) => void;
  setError: (text: string | null) => void;
  /** Reloads the bootstrap after a successful action. */
  reload: () => Promise<unknown>;
}

/**
 * The action runner: sets the busy label, runs the action, reloads the
 * bootstrap after a success, puts any failure into the error text and
 * clears the busy label. It never fails and does not serialise actions.
 */
export function makeRunner({ setBusy, setError, reload }: RunnerHooks): Run {
  return async (label, action) => {
    setBusy(label);
    setError(null);
    try {
      await action();
      await reload();
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setBusy(null);
    }
  };
}
