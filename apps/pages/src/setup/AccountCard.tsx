import { api, type Account } from "../api";
import type { Run } from "../shared/types";
import { StatusBadge } from "./StatusBadge";

export interface AccountCardProps {
  account: Account;
  using: boolean;
  canManage: boolean;
  /** The desk has one posting account or none: it cannot be deleted. */
  onlyOne: boolean;
  run: Run;
}

export function AccountCard({ account, using, canManage, onlyOne, run }: AccountCardProps) {
  const active = account.status === "active";
  return (
    <div className="card">
      <div className="row">
        <div>
          <b>@{account.handle || account.name}</b>
          <div className="faint">{account.name}</div>
        </div>
        <StatusBadge status={account.status} />
      </div>
      <div className="actions">
        <button
          type="button"
          className="btn"
          disabled={!active}
          onClick={() => void run("account", () => api.selectAccount(account.id))}
        >
          {using ? "Using" : "Use"}
        </button>
        {canManage ? (
          <>
            <button
              type="button"
              className="btn"
              onClick={() =>
                void run("status", () =>
                  api.accountStatus(account.id, active ? "inactive" : "active"),
                )
              }
            >
              {active ? "Pause" : "Activate"}
            </button>
            <button
              type="button"
              className="btn"
              disabled={onlyOne}
              onClick={() => void run("delete-account", () => api.deleteAccount(account.id))}
            >
              Delete
            </button>
          </>
        ) : null}
      </div>
    </div>
  );
}
