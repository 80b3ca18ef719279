import type { Id } from "../api";
import type { SessionRow } from "./types";

export function OpsSessions({
  sessions,
  onRevoke,
  onRevokeOthers,
}: {
  sessions: SessionRow[];
  onRevoke: (id: Id) => void;
  onRevokeOthers: () => void;
}) {
  return (
    <div className="card">
      <h2>Sessions</h2>
      <div className="actions" style={{ marginBottom: 8 }}>
        <button type="button" className="btn" onClick={onRevokeOthers}>
          Revoke others
        </button>
      </div>
      {sessions.map((s, i) => (
        <div key={`${s.id}-${i}`} className="row">
          <div>
            <strong>
              {s.display} {s.current ? "(this)" : ""}
            </strong>
            <div className="faint">
              @{s.handle} · {s.ip || "local"} · {s.id}
            </div>
          </div>
          <button
            type="button"
            className="btn"
            disabled={s.current === true}
            onClick={() => onRevoke(s.id)}
          >
            Revoke
          </button>
        </div>
      ))}
    </div>
  );
}
