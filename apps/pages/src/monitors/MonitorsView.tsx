import { useCallback, useLayoutEffect, useMemo, useState } from "react";
import { api } from "../api";
import { useClock } from "../hooks/useClock";
import { useLatest } from "../hooks/useLatest";
import { usePoll } from "../hooks/usePoll";
import { MonitorRow } from "./MonitorRow";
import { keepShown } from "../shared/keepShown";
import { RowBlocks } from "../widgets/RowBlocks";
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
    setList(keepShown(list, initial));
  }
  // Ages are told to now: the clock moves on once a poll period, whatever the
  // poll brings (an unchanged answer keeps the list as it is), and with every
  // list that comes, before it is painted.
  const clock = useClock(POLL_MS);
  // A poll that left before the bootstrap came is older than it, and dropped.
  const latest = useLatest();
  useLayoutEffect(() => {
    latest.ask();
    clock.tick();
  }, [initial, latest, clock]);

  usePoll((signal) => api.monitors(signal), {
    periodMs: POLL_MS,
    latest,
    onAnswer: (answer) => {
      clock.tick();
      const next = answer.monitors;
      if (next) setList((previous) => keepShown(previous, next));
    },
  });

  const normal = useMemo(
    () => list.filter((m) => m.phase !== "hidden" && m.phase !== "setup"),
    [list],
  );
  const settingUp = useMemo(() => list.filter((m) => m.phase === "setup"), [list]);
  const normalRow = useCallback(
    (m: Monitor) => <MonitorRow key={m.id} monitor={m} run={run} canRun={canRun} clock={clock} />,
    [run, canRun, clock],
  );

  return (
    <section className="main rise">
      <h1>Monitors</h1>
      <p className="lede">
        Background chores. Grabien watch keeps the clip rail current. X waits until you say resume.
      </p>
      <div className="mon-list">
        <RowBlocks rows={normal} rowPx={ROW_PX} renderRow={normalRow} />
        <RowBlocks rows={settingUp} rowPx={ROW_PX} renderRow={setupRow} />
      </div>
    </section>
  );
}

const POLL_MS = 4000;

// What a row takes before it is drawn, its gap included.
const ROW_PX = 62;

function setupRow(m: Monitor) {
  return (
    <div key={m.id} className="mon-row setup">
      <div className="mon-main">
        <strong>{m.label}</strong>
      </div>
      <span className="badge">Being set up</span>
    </div>
  );
}
