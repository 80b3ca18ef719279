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
  /** A turn passed over because the last pass is still unanswered. */
  onOverdue?: () => void;
}

/**
 * The one poll of the pages: calls `load` every `periodMs` while the
 * component is mounted. A change of `deps` (the subject of the poll) ends the
 * running poll and starts a new one. Ending a poll (the view closed, its
 * subject changed) aborts the signal handed to its open pass, so the pass's
 * requests end with it and a remount or a restart never sends a pass beside
 * one still hanging; what such a pass still brings is dropped. Nothing times
 * out: within a poll, a host that never ends an answer holds one pass, never
 * more. `load`, `onAnswer`, `onError` and `onOverdue` may be new functions
 * on every render; the latest ones are used.
 *
 *   usePoll((signal) => api.monitors(signal), { periodMs: 4000, onAnswer: (a) => ... }, []);
 */
export function usePoll<T>(
  load: (signal: AbortSignal) => Promise<T>,
  options: PollOptions<T>,
  deps: DependencyList = [],
): void {
  const { periodMs, immediate = false, enabled = true, latest } = options;
  const start = useEffectEvent((signal: AbortSignal): Promise<T> => {
    try {
      return load(signal);
    } catch (failure) {
      return Promise.reject(failure);
    }
  });
  const answer = useEffectEvent((value: T) => options.onAnswer(value));
  const fail = useEffectEvent((failure: unknown) => options.onError?.(failure));
  const overdue = useEffectEvent(() => options.onOverdue?.());

  useEffect(() => {
    if (!enabled) return;
    const ended = new AbortController();
    let open = false;
    const pass = () => {
      if (open) {
        overdue();
        return;
      }
      open = true;
      const current = latest?.ask() ?? (() => true);
      start(ended.signal).then(
        (value) => {
          open = false;
          if (!ended.signal.aborted && current()) answer(value);
        },
        (failure) => {
          open = false;
          if (!ended.signal.aborted && current()) fail(failure);
        },
      );
    };
    if (immediate) pass();
    const timer = setInterval(pass, periodMs);
    return () => {
      clearInterval(timer);
      ended.abort();
    };
    // The caller's deps name the poll's subject.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [enabled, periodMs, immediate, latest, ...deps]);
}
