import { useState } from "react";

/**
 * Orders the requests whose answers replace one piece of state. `ask` is
 * called as a request leaves and gives a check that holds while no later
 * request of the same kind has left, so an answer that comes back after a
 * newer request went out is dropped instead of undoing what is newer.
 */
export interface Latest {
  ask: () => () => boolean;
}

export function createLatest(): Latest {
  let last = 0;
  return {
    ask: () => {
      const mine = ++last;
      return () => mine === last;
    },
  };
}

/** One `Latest` for the life of the component. */
export function useLatest(): Latest {
  const [latest] = useState(createLatest);
  return latest;
}
