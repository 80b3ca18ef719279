import { memo, useCallback } from "react";
import { OpsSessionRow } from "./OpsSessionRow";
import { RowBlocks } from "../widgets/RowBlocks";
import type { Id } from "../api";
import type { SessionRow } from "./types";

// What a row takes before it is drawn.
const ROW_PX = 64;

function OpsSessionsView({
  sessions,
  onRevoke,
  onRevokeOthers,
}: {
  sessions: SessionRow[];
  onRevoke: (id: Id) => void;
  onRevokeOthers: () => void;
}) {
  const row = useCallback(
    (s: SessionRow, i: number) => (
      <OpsSessionRow key={`${s.id}-${i}`} session={s} onRevoke={onRevoke} />
    ),
    [onRevoke],
  );
  return (
    <div className="card">
      <h2>Sessions</h2>
      <div className="actions" style={{ marginBottom: 8 }}>
        <button type="button" className="btn" onClick={onRevokeOthers}>
          Revoke others
        </button>
      </div>
      <RowBlocks rows={sessions} rowPx={ROW_PX} renderRow={row} />
    </div>
  );
}

export const OpsSessions = memo(OpsSessionsView);
