import { useSyncExternalStore } from "react";

// The play head as the trim player last reported it. It changes four times a
// second while a clip plays, so only the transcript listens to it: the rest of
// the Desk tab is not drawn again on every step.
export interface PlayHead {
  get: () => number;
  set: (seconds: number) => void;
  subscribe: (listener: () => void) => () => void;
}

export function createPlayHead(): PlayHead {
  let seconds = 0;
  const listeners = new Set<() => void>();
  return {
    get: () => seconds,
    set: (next) => {
      if (next === seconds) return;
      seconds = next;
      for (const listener of listeners) listener();
    },
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export function usePlayHead(head: PlayHead): number {
  return useSyncExternalStore(head.subscribe, head.get, head.get);
}
