import { useEffect, useRef, type DependencyList } from "react";

export interface PollOptions<T> {
  /** Milliseconds between passes; each pass starts on time, whether or not the last one ended. */
  periodMs: number;
  /** Run one pass at once when the poll starts (else the first pass comes after periodMs). */
  immediate?: boolean;
  /** False: no passes at all (for example without the capability). */
  enabled?: boolean;
  /** A failed pass; passed over when absent. Not called for passes of an ended poll. */
  onError?: (failure: unknown) => void;
  /** Every answer of a live poll; answers of an ended poll are dropped. */
  onAnswer: (answer: T) => void;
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
export function usePoll<T>(load: () => Promise<T>, options: PollOptions<T>, deps: DependencyList = []): void {
  const { periodMs, immediate = false, enabled = true } = options;
  const latest = useRef({ load, options });
  latest.current = { load, options };

  useEffect(() => {
    if (!enabled) return;
    let live = true;
    const pass = () => {
      let pending: Promise<T>;
      try {
        pending = latest.current.load();
      } catch (failure) {
        pending = Promise.reject(failure);
      }
      pending.then(
        (answer) => {
          if (live) latest.current.options.onAnswer(answer);
        },
        (failure) => {
          if (live) latest.current.options.onError?.(failure);
        },
      );
    };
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
