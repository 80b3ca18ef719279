import { api } from "../api";
import type { Run } from "../shared/types";
import { copyInvite } from "./copyInvite";
import { Field } from "./Field";
import { NEW_INVITE, NEW_MEMBER_ROLES, type InviteForm, type Setter } from "./forms";

// Id 0 is an id: only a missing, null or empty one falls through to the next.
const given = (value: unknown) => value !== undefined && value !== null && value !== "";

export interface InviteCardProps {
  form: InviteForm;
  setForm: Setter<InviteForm>;
  setNote: (note: string) => void;
  onCopyJoin: () => void;
  run: Run;
}

export function InviteCard({ form, setForm, setNote, onCopyJoin, run }: InviteCardProps) {
  const set = (key: keyof InviteForm) => (e: { target: { value: string } }) =>
    setForm((f) => ({ ...f, [key]: e.target.value }));
  const create = () =>
    run("invite", async () => {
      const fields: Record<string, string> = {
        handle: form.handle,
        display: form.display,
        role: form.role,
      };
      if (form.password.trim() !== "") fields.password = form.password;
      const answer = await api.createUser(fields);
      const userId = [answer.user?.id, answer.user?.handle].find(given) ?? form.handle;
      setNote(await copyInvite({ user_id: userId }));
      setForm(() => NEW_INVITE);
    });
  return (
    <div className="card">
      <h2>Invite new member</h2>
      <p className="faint">
        Creates their sign-in. They set their own password from the invite. Nothing secret goes in
        iMessage except a one-time link.
      </p>
      <Field label="Handle">
        <input value={form.handle} onChange={set("handle")} />
      </Field>
      <Field label="Name">
        <input value={form.display} onChange={set("display")} />
      </Field>
      <Field label="Password (optional — leave blank so they set it)">
        <input
          type="password"
          autoComplete="new-password"
          value={form.password}
          onChange={set("password")}
        />
      </Field>
      <Field label="Role">
        <select value={form.role} onChange={set("role")}>
          {NEW_MEMBER_ROLES.map((role) => (
            <option key={role} value={role}>
              {role}
            </option>
          ))}
        </select>
      </Field>
      <div className="actions">
        <button type="button" className="btn primary" onClick={() => void create()}>
          Create &amp; copy invite
        </button>
        <button type="button" className="btn" onClick={onCopyJoin}>
          Copy join link &amp; code
        </button>
      </div>
    </div>
  );
}
