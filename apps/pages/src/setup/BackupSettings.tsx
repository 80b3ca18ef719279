import { api } from "../api";
import type { Run } from "../shared/types";
import { backupNote } from "./rules";

export interface BackupSettingsProps {
  canApp: boolean;
  setNote: (note: string) => void;
  run: Run;
}

export function BackupSettings({ canApp, setNote, run }: BackupSettingsProps) {
  return (
    <>
      <h2 style={{ marginTop: 20 }}>Workspace backup</h2>
      <p className="faint">
        Snapshot of identity, drafts, and tapes on this Mac. No API keys. For when this laptop dies.
      </p>
      <button
        type="button"
        className="btn"
        disabled={!canApp}
        onClick={() =>
          void run("backup", async () => setNote(backupNote((await api.createBackup()).backup)))
        }
      >
        Backup desk now
      </button>
    </>
  );
}
