import { api } from "../api";
import type { Run } from "../shared/types";
import { Field } from "./Field";
import type { CloudForm, Setter } from "./forms";

export interface GateCodeSettingsProps {
  canApp: boolean;
  cloud: CloudForm;
  setCloud: Setter<CloudForm>;
  run: Run;
}

/** The workspace gate code, shared with the cloud form. */
export function GateCodeSettings({ canApp, cloud, setCloud, run }: GateCodeSettingsProps) {
  const save = () =>
    run("gate", async () => {
      await api.saveCloud({ TALVERN_GATE_CODE: cloud.TALVERN_GATE_CODE });
      setCloud((c) => ({ ...c, TALVERN_GATE_CODE: "" }));
    });
  return (
    <>
      <h2 style={{ marginTop: 20 }}>Invite code</h2>
      <div className="faint">Optional rotate. Gate for new workspaces.</div>
      {canApp ? (
        <>
          <Field label="Gate code">
            <input
              type="password"
              autoComplete="off"
              value={cloud.TALVERN_GATE_CODE}
              onChange={(e) => setCloud((c) => ({ ...c, TALVERN_GATE_CODE: e.target.value }))}
            />
          </Field>
          <button type="button" className="btn" onClick={() => void save()}>
            Save
          </button>
        </>
      ) : (
        <div className="faint">Only app-admin can rotate the gate.</div>
      )}
    </>
  );
}
