import { useEffect, useEffectEvent, type DependencyList } from "react";

export interface PollOptions<T> {
  /** Milliseconds between passes; each pass starts on time, whether or not the last one ended. */
  periodMs: number;
  /** Run one pass at once when the poll starts (else the first pass comes after periodMs). */
  immediate?: boolean;
  /** False: no passes at all (for example without the capability). */
  enabled?: boolean;
  /** Every answer of a live poll; answers of an ended poll are dropped. */
  onAnswer: (answer: T) => void;
  /** A failed pass of a live poll; passed over when absent. */
  onError?: (failure: unknown) => void;
}

/**
 * Calls `load` every `periodMs` while the component is mounted. A change of
 * `deps` (the subject of the poll) ends the running poll and starts a new one.
 * Answers and failures that arrive after the poll ended, because the view
 * closed or its subject changed, are dropped. `load`, `onAnswer` and
 * `onError` may be new functions on every render; the latest ones are used.
 *
 *   usePoll(() => api.monitors(), { periodMs: 4000, onAnswer: (a) => ... }, []);
 */
export function usePoll<T>(
  load: () => Promise<T>,
  options: PollOptions<T>,
  deps: DependencyList = [],
): void {
  const { periodMs, immediate = false, enabled = true } = options;
  const start = useEffectEvent((): Promise<T> => {
    try {
      return load();
    } catch (failure) {
      return Promise.reject(failure);
    }
  });
  const answer = useEffectEvent((value: T) => options.onAnswer(value));
  const fail = useEffectEvent((failure: unknown) => options.onError?.(failure));

  useEffect(() => {
    if (!enabled) return;
    let live = true;
    const pass = () =>
      start().then(
        (value) => live && answer(value),
        (failure) => live && fail(failure),
      );
    if (immediate) pass();
    const timer = setInterval(pass, periodMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
    // The caller's deps name the poll's subject.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [enabled, periodMs, immediate, ...deps]);
}
