import { api } from "../api";
import type { Run } from "../shared/types";
import { Field } from "./Field";
import { THEMES } from "./forms";

export interface WorkspaceSettingsProps {
  name: string;
  setName: (name: string) => void;
  theme: string | undefined;
  canApp: boolean;
  run: Run;
}

/** The workspace's name and its theme. */
export function WorkspaceSettings({ name, setName, theme, canApp, run }: WorkspaceSettingsProps) {
  return (
    <>
      <h2>Workspace</h2>
      <Field label="Name">
        <input value={name} onChange={(e) => setName(e.target.value)} />
      </Field>
      <button
        type="button"
        className="btn"
        disabled={!canApp}
        onClick={() => void run("ws", () => api.saveWorkspace({ name }))}
      >
        Save
      </button>
      <h2 style={{ marginTop: 20 }}>Theme</h2>
      <div className="actions">
        {THEMES.map((each) => (
          <button
            key={each}
            type="button"
            className={each === theme ? "btn primary" : "btn"}
            onClick={() => void run("theme", () => api.saveWorkspace({ theme: each }))}
          >
            {each}
          </button>
        ))}
      </div>
    </>
  );
}
