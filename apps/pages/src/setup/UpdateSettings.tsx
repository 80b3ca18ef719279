import { invokeNative, type DeskInfo } from "../api";
import { APP_VERSION } from "../shared/appVersion";
import type { Run } from "../shared/types";
import { checkUpdateNote, installUpdateNote } from "./rules";

export interface UpdateSettingsProps {
  desk: DeskInfo;
  note: string | null;
  setNote: (note: string) => void;
  run: Run;
}

const invoke = (command: string) => invokeNative(command);

/** The desk's version and the application's update, through the window's commands. */
export function UpdateSettings({ desk, note, setNote, run }: UpdateSettingsProps) {
  return (
    <>
      <h2 style={{ marginTop: 20 }}>Version {desk.version || APP_VERSION}</h2>
      <p className="faint">
        Other Macs keep the same app and Check for updates. This machine is the desk. Public desk:{" "}
        {desk.public_desk_url || "not published yet"}.
      </p>
      <div className="actions">
        <button
          type="button"
          className="btn primary"
          onClick={() =>
            void run("update-check", async () => setNote(await checkUpdateNote(invoke)))
          }
        >
          Check for updates
        </button>
        <button
          type="button"
          className="btn"
          onClick={() =>
            void run("update-install", async () => setNote(await installUpdateNote(invoke)))
          }
        >
          Install update
        </button>
      </div>
      {note ? <div className="faint">{note}</div> : null}
    </>
  );
}
