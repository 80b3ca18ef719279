import { useSyncExternalStore } from "react";
import { formatAgo } from "./monitorText";
import type { Clock } from "../shared/clock";

// A monitor's age: drawn again only when its text reads otherwise.
export function MonitorAge({ lastRun, clock }: { lastRun?: string | null; clock: Clock }) {
  const read = () => formatAgo(lastRun, clock.now());
  return <>{useSyncExternalStore(clock.subscribe, read, read)}</>;
}
