import { useEffect, useState } from "react";
import { createClock, type Clock } from "../shared/clock";

/**
 * A view's clock, moved on every `periodMs` while the view is mounted, so that
 * its ages follow the time whatever its poll brings: an unchanged answer, a
 * failure or none at all. The view moves it on besides whenever it draws new
 * rows.
 */
export function useClock(periodMs: number): Clock {
  const [clock] = useState(createClock);
  useEffect(() => {
    const timer = setInterval(clock.tick, periodMs);
    return () => clearInterval(timer);
  }, [clock, periodMs]);
  return clock;
}
