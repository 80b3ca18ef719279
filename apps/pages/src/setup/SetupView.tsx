import { useState } from "react";
import type { Bootstrap } from "../api";
import type { Run } from "../shared/types";
import { AccountsSection } from "./AccountsSection";
import { AppSection } from "./AppSection";
import { ConnectionsSection } from "./ConnectionsSection";
import {
  NEW_ACCOUNT,
  NEW_CLOUD,
  NEW_CONNECTION,
  NEW_INVITE,
  type AccountForm,
  type CloudForm,
  type ConnectionForm,
  type InviteForm,
} from "./forms";
import { MembersSection } from "./MembersSection";

const SECTIONS = ["accounts", "members", "connections", "app"] as const;
type Section = (typeof SECTIONS)[number];

/**
 * The Setup tab. Its forms and notes live while the tab stays open, across
 * sections; everything it shows comes from the bootstrap.
 */
export function SetupView({ boot, run }: { boot: Bootstrap; run: Run }) {
  const [section, setSection] = useState<Section>("accounts");
  const [account, setAccount] = useState<AccountForm>(NEW_ACCOUNT);
  const [invite, setInvite] = useState<InviteForm>(NEW_INVITE);
  const [passwords, setPasswords] = useState<ReadonlyMap<string, string>>(() => new Map());
  const [inviteNote, setInviteNote] = useState<string | null>(null);
  const [connection, setConnection] = useState<ConnectionForm>(NEW_CONNECTION);
  const [cloud, setCloud] = useState<CloudForm>(NEW_CLOUD);
  const [cloudNote, setCloudNote] = useState<string | null>(null);
  const [name, setName] = useState(() => boot.workspace?.name ?? "");
  const [publicUrl, setPublicUrl] = useState(() => boot.desk?.public_desk_url ?? "");
  const [appNote, setAppNote] = useState<string | null>(null);

  return (
    <div className="main rise">
      <div className="tabs" style={{ marginBottom: 16 }}>
        {SECTIONS.map((id) => (
          <button
            key={id}
            type="button"
            className={id === section ? "on" : undefined}
            onClick={() => setSection(id)}
          >
            {id}
          </button>
        ))}
      </div>
      {section === "accounts" ? (
        <AccountsSection boot={boot} run={run} form={account} setForm={setAccount} />
      ) : null}
      {section === "members" ? (
        <MembersSection
          boot={boot}
          run={run}
          form={invite}
          setForm={setInvite}
          passwords={passwords}
          setPasswords={setPasswords}
          note={inviteNote}
          setNote={setInviteNote}
        />
      ) : null}
      {section === "connections" ? (
        <ConnectionsSection
          boot={boot}
          run={run}
          form={connection}
          setForm={setConnection}
          cloud={cloud}
          setCloud={setCloud}
          cloudNote={cloudNote}
          setCloudNote={setCloudNote}
        />
      ) : null}
      {section === "app" ? (
        <AppSection
          boot={boot}
          run={run}
          name={name}
          setName={setName}
          publicUrl={publicUrl}
          setPublicUrl={setPublicUrl}
          cloud={cloud}
          setCloud={setCloud}
          note={appNote}
          setNote={setAppNote}
        />
      ) : null}
    </div>
  );
}
