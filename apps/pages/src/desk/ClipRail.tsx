import { memo, useCallback, useLayoutEffect, useRef } from "react";
import { api } from "../api";
import { ClipButton } from "./ClipButton";
import { RowBlocks } from "../widgets/RowBlocks";
import type { Clip, Composer } from "../api";
import type { DraftMark } from "../drafts/draftQueue";
import type { Latest } from "../hooks/useLatest";
import type { Run } from "../shared/types";

// What a row of the rail takes before it is drawn, for the room a block keeps.
const CLIP_ROW_PX = 52;

export const UPLOAD_TYPES = "video/mp4,video/quicktime,video/webm,.mp4,.mov,.m4v,.webm";

interface Props {
  open: boolean;
  onToggle: () => void;
  clips: Clip[];
  busy: string | null;
  onSelect: (path: string) => unknown;
  /** The order of the requests that replace the clip list (the poll's too). */
  clipsLatest: Latest;
  setClips: (clips: Clip[]) => void;
  /** Where the draft stands, as the upload leaves. */
  mark: () => DraftMark;
  /** Puts the draft of the clip just attached into the box. */
  attach: (body: string, at: DraftMark) => void;
  run: Run;
}

function ClipRailView({
  open,
  onToggle,
  clips,
  busy,
  onSelect,
  clipsLatest,
  setClips,
  mark,
  attach,
  run,
}: Props) {
  const picker = useRef<HTMLInputElement>(null);

  // The rows get one selection function for the rail's life, so that a new
  // `onSelect` (the root makes one for every keystroke in the draft) draws no row.
  const selectRef = useRef(onSelect);
  useLayoutEffect(() => {
    selectRef.current = onSelect;
  });
  const select = useCallback((path: string) => selectRef.current(path), []);
  const renderClip = useCallback(
    (clip: Clip) => <ClipButton key={clip.path} clip={clip} onSelect={select} />,
    [select],
  );

  const sync = () =>
    run("sync", async () => {
      const current = clipsLatest.ask();
      const answer: { clips?: Clip[] } = await api.syncClips();
      if (current()) setClips(answer?.clips ?? []);
    });

  const upload = (file: File) =>
    run("upload", async () => {
      const at = mark();
      const current = clipsLatest.ask();
      const answer: { clips?: Clip[]; composer?: Composer } = await api.uploadClip(file);
      if (current()) setClips(answer?.clips ?? []);
      attach(answer?.composer?.body ?? "", at);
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
          <RowBlocks
            rows={clips}
            rowPx={CLIP_ROW_PX}
            renderRow={renderClip}
            className="clip-page"
          />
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
