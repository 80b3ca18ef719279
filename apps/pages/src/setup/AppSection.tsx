import type { Bootstrap } from "../api";
import type { Run } from "../shared/types";
import { BackupSettings } from "./BackupSettings";
import type { CloudForm, Setter } from "./forms";
import { GateCodeSettings } from "./GateCodeSettings";
import { SharingSettings } from "./SharingSettings";
import { UpdateSettings } from "./UpdateSettings";
import { WorkspaceSettings } from "./WorkspaceSettings";

export interface AppSectionProps {
  boot: Bootstrap;
  run: Run;
  name: string;
  setName: (name: string) => void;
  publicUrl: string;
  setPublicUrl: (url: string) => void;
  cloud: CloudForm;
  setCloud: Setter<CloudForm>;
  note: string | null;
  setNote: (note: string) => void;
}

/** The workspace, the application's version and update, backup, sharing and the gate code. */
export function AppSection(p: AppSectionProps) {
  const { boot, run } = p;
  const canApp = Boolean(boot.can?.app);
  const desk = boot.desk ?? {};
  return (
    <div className="card">
      <WorkspaceSettings
        name={p.name}
        setName={p.setName}
        theme={boot.theme}
        canApp={canApp}
        run={run}
      />
      <UpdateSettings desk={desk} note={p.note} setNote={p.setNote} run={run} />
      <BackupSettings canApp={canApp} setNote={p.setNote} run={run} />
      <SharingSettings
        desk={desk}
        canApp={canApp}
        publicUrl={p.publicUrl}
        setPublicUrl={p.setPublicUrl}
        setNote={p.setNote}
        run={run}
      />
      <GateCodeSettings canApp={canApp} cloud={p.cloud} setCloud={p.setCloud} run={run} />
    </div>
  );
}
