import { memo, useRef } from "react";
import { api } from "../api";
import { ClipButton } from "./ClipButton";
import type { Clip, Composer } from "../api";
import type { Run } from "../shared/types";

export const UPLOAD_TYPES = "video/mp4,video/quicktime,video/webm,.mp4,.mov,.m4v,.webm";

interface Props {
  open: boolean;
  onToggle: () => void;
  clips: Clip[];
  busy: string | null;
  onSelect: (path: string) => unknown;
  setClips: (clips: Clip[]) => void;
  /** Puts the draft of the clip just attached into the box. */
  attach: (body: string) => void;
  run: Run;
}

function ClipRailView({ open, onToggle, clips, busy, onSelect, setClips, attach, run }: Props) {
  const picker = useRef<HTMLInputElement>(null);

  const sync = () =>
    run("sync", async () => {
      const answer: { clips?: Clip[] } = await api.syncClips();
      setClips(answer?.clips ?? []);
    });

  const upload = (file: File) =>
    run("upload", async () => {
      const answer: { clips?: Clip[]; composer?: Composer } = await api.uploadClip(file);
      setClips(answer?.clips ?? []);
      attach(answer?.composer?.body ?? "");
    });

  return (
    <aside className={open ? "rail" : "rail shut"}>
      <button
        type="button"
        className="rail-toggle"
        title={open ? "Hide clips" : "Show clips"}
        onClick={onToggle}
      >
        {open ? "‹" : "›"}
      </button>
      {open && (
        <>
          <div className="rail-tools">
            <button type="button" className="btn" disabled={busy !== null} onClick={sync}>
              {busy === "sync" ? "…" : "Sync"}
            </button>
            <button
              type="button"
              className="btn"
              disabled={busy !== null}
              onClick={() => picker.current?.click()}
            >
              {busy === "upload" ? "…" : "Upload"}
            </button>
            <input
              ref={picker}
              type="file"
              accept={UPLOAD_TYPES}
              hidden
              aria-label="Clip file"
              onChange={(event) => {
                const file = event.currentTarget.files?.[0];
                // Cleared at once, so that the same file can be picked again.
                event.currentTarget.value = "";
                if (file) upload(file);
              }}
            />
          </div>
          {clips.map((clip) => (
            <ClipButton key={clip.path} clip={clip} onSelect={onSelect} />
          ))}
          {clips.length === 0 && (
            <div className="empty rise">
              <b>No clips yet</b>
              <span className="faint">
                Upload a video or Sync Grabien downloads. Then hit the paper icon to transcribe.
              </span>
            </div>
          )}
        </>
      )}
    </aside>
  );
}

export const ClipRail = memo(ClipRailView);
