import type { Bootstrap, Id } from "../api";
import type { Run } from "../shared/types";
import { copyInvite } from "./copyInvite";
import type { InviteForm, Setter } from "./forms";
import { InviteCard } from "./InviteCard";
import { MemberCard } from "./MemberCard";
import { memberControls } from "./rules";

export interface MembersSectionProps {
  boot: Bootstrap;
  run: Run;
  form: InviteForm;
  setForm: Setter<InviteForm>;
  /** Member id (as text) to the new password typed; a Map, since ids are the host's. */
  passwords: ReadonlyMap<string, string>;
  setPasswords: Setter<ReadonlyMap<string, string>>;
  note: string | null;
  setNote: (note: string) => void;
}

/** The desk's members, with invites. */
export function MembersSection(p: MembersSectionProps) {
  const { boot, run } = p;
  const canManage = Boolean(boot.can?.members);
  // The three direct copies run quietly beside the other actions: no busy
  // label, no reload; a failure goes to the error bar and leaves the note.
  const copyDirect = (request: { user_id?: Id; reset?: boolean }) =>
    void run("copy-invite", async () => p.setNote(await copyInvite(request)), { quiet: true });
  return (
    <div className="grid">
      {p.note ? (
        <p className="lede" style={{ gridColumn: "1 / -1" }}>
          {p.note}
        </p>
      ) : null}
      {boot.users.map((member) => {
        const key = String(member.id);
        const controls = memberControls(member, boot.users, boot.user.id);
        return (
          <MemberCard
            key={key}
            member={member}
            {...controls}
            canManage={canManage}
            password={p.passwords.get(key) ?? ""}
            setPassword={(text) => p.setPasswords((all) => new Map(all).set(key, text))}
            onCopy={copyDirect}
            run={run}
          />
        );
      })}
      {canManage ? (
        <InviteCard
          form={p.form}
          setForm={p.setForm}
          setNote={p.setNote}
          onCopyJoin={() => copyDirect({})}
          run={run}
        />
      ) : null}
    </div>
  );
}
