import { usePoll } from "./usePoll";

export const HEARTBEAT_MS = 12_000;

/**
 * Sends `beat` at once and then every HEARTBEAT_MS while `active`. A change of
 * any of `deps` stops the running period, aborting its beat if one is still
 * open, and starts a new one with an immediate beat. `onResult` hears whether
 * each beat succeeded; beats of a stopped period are not reported. Nothing
 * times out: a beat still unanswered when the next is due counts as failed,
 * and no new beat is sent beside it, so a host that takes requests and never
 * answers shows offline without the page piling requests on it.
 */
export function useHeartbeat(
  active: boolean,
  beat: (signal: AbortSignal) => Promise<unknown>,
  onResult: (ok: boolean) => void,
  deps: readonly unknown[],
): void {
  usePoll(
    beat,
    {
      periodMs: HEARTBEAT_MS,
      immediate: true,
      enabled: active,
      onAnswer: () => onResult(true),
      onError: () => onResult(false),
      onOverdue: () => onResult(false),
    },
    deps,
  );
}
