// The time a view's rows tell their ages by: set again (`tick`) whenever the
// view draws new rows and once a period, so that only the ages that read
// otherwise now are drawn again (with useSyncExternalStore).
export interface Clock {
  now: () => number;
  tick: () => void;
  subscribe: (listener: () => void) => () => void;
}

export function createClock(): Clock {
  let now = Date.now();
  const listeners = new Set<() => void>();
  return {
    now: () => now,
    tick: () => {
      now = Date.now();
      for (const listener of listeners) listener();
    },
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
