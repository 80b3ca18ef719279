import { api, type Bootstrap } from "../api";
import type { Run } from "../shared/types";
import { AddConnectionCard } from "./AddConnectionCard";
import { ConnectionCard } from "./ConnectionCard";
import { CREDENTIALS, type CloudForm, type ConnectionForm, type Setter } from "./forms";

export interface ConnectionsSectionProps {
  boot: Bootstrap;
  run: Run;
  form: ConnectionForm;
  setForm: Setter<ConnectionForm>;
  cloud: CloudForm;
  setCloud: Setter<CloudForm>;
  cloudNote: string | null;
  setCloudNote: (note: string) => void;
}

/** The desk's connections, the two cloud connections' keys, and custom connections. */
export function ConnectionsSection(p: ConnectionsSectionProps) {
  const { boot, run } = p;
  const canApp = Boolean(boot.can?.app);
  const saveCloud = (which: "neon" | "r2") =>
    void run("cloud", async () => {
      const answer = await api.saveCloud({ ...p.cloud });
      const test = answer.tests?.[which];
      const name = which === "neon" ? "Neon" : "R2";
      p.setCloudNote(
        test ? (test.ok === true ? `${name} ok` : `${name}: ${test.error ?? ""}`) : "Saved",
      );
      p.setCloud((c) => {
        const next = { ...c };
        for (const key of CREDENTIALS) next[key] = "";
        return next;
      });
    });
  return (
    <>
      <p className="lede">
        Status is probed. Off pauses a live tile. Add your own below. X waits until you say resume.
      </p>
      <div className="grid cards">
        {boot.connections.map((connection) => (
          <ConnectionCard
            key={String(connection.id)}
            connection={connection}
            canApp={canApp}
            cloud={p.cloud}
            setCloud={p.setCloud}
            cloudNote={p.cloudNote}
            onSaveCloud={saveCloud}
            run={run}
          />
        ))}
        {boot.can?.connections || canApp ? (
          <AddConnectionCard form={p.form} setForm={p.setForm} run={run} />
        ) : null}
      </div>
    </>
  );
}
