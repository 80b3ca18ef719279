import { useEffect, useEffectEvent } from "react";

export const HEARTBEAT_MS = 12_000;

/**
 * Sends `beat` at once and then every HEARTBEAT_MS while `active`. A change of
 * any of `deps` stops the running period and starts a new one with an
 * immediate beat. `onResult` hears whether each beat succeeded; beats of a
 * stopped period are not reported. Nothing times out: a beat still
 * unanswered when the next is due counts as failed, and no new beat is sent
 * beside it, so a host that takes requests and never answers shows offline
 * without the page piling requests on it.
 */
export function useHeartbeat(
  active: boolean,
  beat: () => Promise<unknown>,
  onResult: (ok: boolean) => void,
  deps: readonly unknown[],
): void {
  const start = useEffectEvent((): Promise<unknown> => {
    try {
      return beat();
    } catch (failure) {
      return Promise.reject(failure);
    }
  });
  const report = useEffectEvent((ok: boolean) => onResult(ok));

  useEffect(() => {
    if (!active) return;
    let live = true;
    let waiting = false;
    const pass = () => {
      if (waiting) {
        report(false);
        return;
      }
      waiting = true;
      start().then(
        () => {
          waiting = false;
          if (live) report(true);
        },
        () => {
          waiting = false;
          if (live) report(false);
        },
      );
    };
    pass();
    const timer = setInterval(pass, HEARTBEAT_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
    // The caller's deps name the beat's subject.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, ...deps]);
}
