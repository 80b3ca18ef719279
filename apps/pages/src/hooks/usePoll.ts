import { useEffect, useEffectEvent, type DependencyList } from "react";
import type { Latest } from "./useLatest";

export interface PollOptions<T> {
  /**
   * Milliseconds between passes. A pass is due on a fixed interval, but none
   * starts while the previous one is unanswered: that turn is passed over.
   */
  periodMs: number;
  /** Run one pass at once when the poll starts (else the first pass comes after periodMs). */
  immediate?: boolean;
  /** False: no passes at all (for example without the capability). */
  enabled?: boolean;
  /**
   * The order of every request that replaces the state this poll replaces: a
   * pass's answer or failure is dropped once a later one of them has left.
   */
  latest?: Latest;
  /** Every answer of a live poll; answers of an ended poll are dropped. */
  onAnswer: (answer: T) => void;
  /** A failed pass of a live poll; passed over when absent. */
  onError?: (failure: unknown) => void;
}

/**
 * Calls `load` every `periodMs` while the component is mounted. A change of
 * `deps` (the subject of the poll) ends the running poll and starts a new one.
 * Answers and failures that arrive after the poll ended, because the view
 * closed or its subject changed, are dropped. Nothing times out: a host that
 * never ends an answer holds one request of the poll, never more. `load`,
 * `onAnswer` and `onError` may be new functions on every render; the latest
 * ones are used.
 *
 *   usePoll(() => api.monitors(), { periodMs: 4000, onAnswer: (a) => ... }, []);
 */
export function usePoll<T>(
  load: () => Promise<T>,
  options: PollOptions<T>,
  deps: DependencyList = [],
): void {
  const { periodMs, immediate = false, enabled = true, latest } = options;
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
    let waiting = false;
    const pass = () => {
      if (waiting) return;
      waiting = true;
      const current = latest?.ask() ?? (() => true);
      start().then(
        (value) => {
          waiting = false;
          if (live && current()) answer(value);
        },
        (failure) => {
          waiting = false;
          if (live && current()) fail(failure);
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
  }, [enabled, periodMs, immediate, latest, ...deps]);
}
