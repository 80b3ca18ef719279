import { useLayoutEffect, useState } from "react";
import { api } from "../api";
import { useLatest } from "../hooks/useLatest";
import { usePoll } from "../hooks/usePoll";
import { MonitorRow } from "./MonitorRow";
import type { Monitor } from "../api";
import type { Run } from "../shared/types";

// One shared empty list, so a bootstrap without monitors is the same `initial` on every draw.
export const NO_MONITORS: Monitor[] = [];

export function MonitorsView({
  initial,
  run,
  canRun,
}: {
  initial: Monitor[];
  run: Run;
  canRun: boolean;
}) {
  const [list, setList] = useState(initial);
  const [shown, setShown] = useState(initial);
  // A new bootstrap replaces whatever the poll brought.
  if (initial !== shown) {
    setShown(initial);
    setList(initial);
  }
  // A poll that left before the bootstrap came is older than it, and dropped.
  const latest = useLatest();
  useLayoutEffect(() => void latest.ask(), [initial, latest]);

  usePoll((signal) => api.monitors(signal), {
    periodMs: 4000,
    latest,
    onAnswer: (answer) => {
      if (answer.monitors) setList(answer.monitors);
    },
  });

  const normal = list.filter((m) => m.phase !== "hidden" && m.phase !== "setup");
  const settingUp = list.filter((m) => m.phase === "setup");

  return (
    <section className="main rise">
      <h1>Monitors</h1>
      <p className="lede">
        Background chores. Grabien watch keeps the clip rail current. X waits until you say resume.
      </p>
      <div className="mon-list">
        {normal.map((m) => (
          <MonitorRow key={m.id} monitor={m} run={run} canRun={canRun} />
        ))}
        {settingUp.map((m) => (
          <div key={m.id} className="mon-row setup">
            <div className="mon-main">
              <strong>{m.label}</strong>
            </div>
            <span className="badge">Being set up</span>
          </div>
        ))}
      </div>
    </section>
  );
}
