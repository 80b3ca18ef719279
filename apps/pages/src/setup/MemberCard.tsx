import { api, type User } from "../api";
import type { Run } from "../shared/types";
import { Field } from "./Field";
import { ROLES } from "./forms";
import { StatusBadge } from "./StatusBadge";

export interface MemberCardProps {
  member: User;
  self: boolean;
  roleDisabled: boolean;
  deleteDisabled: boolean;
  canManage: boolean;
  password: string;
  setPassword: (text: string) => void;
  onCopy: (request: { user_id: User["id"]; reset?: boolean }) => void;
  run: Run;
}

export function MemberCard(p: MemberCardProps) {
  const { member, run } = p;
  const setPassword = () =>
    run("password", async () => {
      await api.setPassword(member.id, p.password);
      p.setPassword("");
    });
  return (
    <div className="card">
      <div className="row">
        <div>
          <b>{member.display}</b>
          <div className="faint">
            @{member.handle}
            {p.self ? " · you" : ""}
          </div>
        </div>
        <StatusBadge status={member.role} />
      </div>
      {p.canManage ? (
        <>
          <Field label="Role">
            <select
              value={member.role ?? ""}
              disabled={p.roleDisabled}
              onChange={(e) => void run("role", () => api.setRole(member.id, e.target.value))}
            >
              {ROLES.map((role) => (
                <option key={role} value={role}>
                  {role}
                </option>
              ))}
            </select>
          </Field>
          <Field label="New password">
            <input
              type="password"
              autoComplete="new-password"
              value={p.password}
              onChange={(e) => p.setPassword(e.target.value)}
            />
          </Field>
          <div className="actions">
            <button
              type="button"
              className="btn"
              disabled={p.password.trim() === ""}
              onClick={() => void setPassword()}
            >
              Set password
            </button>
            <button
              type="button"
              className="btn primary"
              onClick={() => p.onCopy({ user_id: member.id })}
            >
              Copy invite link
            </button>
            <button
              type="button"
              className="btn"
              onClick={() => p.onCopy({ user_id: member.id, reset: true })}
            >
              Reset sign-in link
            </button>
            <button
              type="button"
              className="btn"
              disabled={p.deleteDisabled}
              onClick={() => void run("delete-member", () => api.deleteUser(member.id))}
            >
              Delete
            </button>
          </div>
        </>
      ) : (
        <div className="faint">Only app-admin can manage members.</div>
      )}
    </div>
  );
}
