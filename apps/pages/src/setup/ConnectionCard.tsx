import { api, type Connection } from "../api";
import type { Run } from "../shared/types";
import { CloudKeyFields } from "./CloudKeyFields";
import type { CloudForm, Setter } from "./forms";
import { StatusBadge } from "./StatusBadge";

export interface ConnectionCardProps {
  connection: Connection;
  canApp: boolean;
  cloud: CloudForm;
  setCloud: Setter<CloudForm>;
  cloudNote: string | null;
  onSaveCloud: (which: "neon" | "r2") => void;
  run: Run;
}

export function ConnectionCard(p: ConnectionCardProps) {
  const { connection: c, run } = p;
  const settingUp = c.status === "setup" || c.phase === "setup";
  const connected = c.status === "connected";
  const cloudId = c.id === "neon" || c.id === "r2" ? c.id : null;
  return (
    <div className="card">
      <div className="row">
        <b>{c.label}</b>
        <StatusBadge status={settingUp ? "setup" : c.status} />
      </div>
      <div className="faint" style={{ marginTop: 8 }}>
        {settingUp ? "Being set up." : c.detail || c.use || ""}
      </div>
      {cloudId && p.canApp ? (
        <CloudKeyFields which={cloudId} cloud={p.cloud} setCloud={p.setCloud} />
      ) : null}
      <div className="actions" style={{ marginTop: 8 }}>
        {!settingUp && connected ? (
          <button
            type="button"
            className="btn"
            onClick={() => void run("off", () => api.connection(c.id, "disconnect"))}
          >
            Off
          </button>
        ) : null}
        {!settingUp && !connected ? (
          <button
            type="button"
            className="btn primary"
            onClick={() => void run("connect", () => api.connection(c.id, "connect"))}
          >
            On
          </button>
        ) : null}
        {cloudId && p.canApp ? (
          <button type="button" className="btn primary" onClick={() => p.onSaveCloud(cloudId)}>
            Save and test
          </button>
        ) : null}
        {c.custom === true ? (
          <button
            type="button"
            className="btn"
            onClick={() => void run("delete-conn", () => api.deleteConnection(c.id))}
          >
            Delete
          </button>
        ) : null}
      </div>
      {cloudId && p.cloudNote ? <div className="faint">{p.cloudNote}</div> : null}
    </div>
  );
}
