import { usePoll } from "./usePoll";

export const HEARTBEAT_MS = 12_000;

/**
 * Sends `beat` at once and then every HEARTBEAT_MS while `active`. A change of
 * any of `deps` stops the running period and starts a new one with an
 * immediate beat. `onResult` hears whether each beat succeeded; beats of a
 * stopped period are not reported.
 */
export function useHeartbeat(
  active: boolean,
  beat: () => Promise<unknown>,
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
    },
    deps,
  );
}
