import { memo } from "react";
import type { Id } from "../api";
import type { SessionRow } from "./types";

function OpsSessionRowView({
  session: s,
  onRevoke,
}: {
  session: SessionRow;
  onRevoke: (id: Id) => void;
}) {
  return (
    <div className="row">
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
  );
}

// A row draws again only when its session is another object.
export const OpsSessionRow = memo(OpsSessionRowView);
