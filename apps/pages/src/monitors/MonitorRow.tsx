import { api } from "../api";
import { formatAgo, isActive, monitorStatusText } from "./monitorText";
import type { Monitor } from "../api";
import type { Run } from "../shared/types";

export function MonitorRow({
  monitor: m,
  run,
  canRun,
}: {
  monitor: Monitor;
  run: Run;
  canRun: boolean;
}) {
  const active = isActive(m);
  const act = (action: "tick" | "start" | "stop") => run(action, () => api.monitor(m.id, action));
  return (
    <div className="mon-row">
      <div className="mon-main">
        <strong>{m.label}</strong>
        <span className="faint">
          {active ? monitorStatusText(m) : "stopped"} · {formatAgo(m.last_run)}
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
