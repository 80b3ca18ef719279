import { memo } from "react";
import { api } from "../api";
import { MonitorAge } from "./MonitorAge";
import { isActive, monitorStatusText } from "./monitorText";
import type { Monitor } from "../api";
import type { Clock } from "../shared/clock";
import type { Run } from "../shared/types";

function MonitorRowView({
  monitor: m,
  run,
  canRun,
  clock,
}: {
  monitor: Monitor;
  run: Run;
  canRun: boolean;
  clock: Clock;
}) {
  const active = isActive(m);
  const act = (action: "tick" | "start" | "stop") => run(action, () => api.monitor(m.id, action));
  return (
    <div className="mon-row">
      <div className="mon-main">
        <strong>{m.label}</strong>
        <span className="faint">
          {active ? monitorStatusText(m) : "stopped"} ·{" "}
          <MonitorAge lastRun={m.last_run} clock={clock} />
        </span>
      </div>
      {canRun && (
        <div className="actions">
          <button type="button" className="btn" onClick={() => act("tick")}>
            Run
          </button>
          {active ? (
            <button type="button" className="btn" onClick={() => act("stop")}>
              Off
            </button>
          ) : (
            <button type="button" className="btn primary" onClick={() => act("start")}>
              On
            </button>
          )}
        </div>
      )}
    </div>
  );
}

// A row draws again only when its monitor is another object.
export const MonitorRow = memo(MonitorRowView);
