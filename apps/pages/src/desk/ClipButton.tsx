import { memo } from "react";
import type { Clip } from "../api";

function kindText(clip: Clip): string {
  if (clip.kind === "dvr" || clip.kind === "upload") return clip.kind;
  return clip.date || "cut";
}

export function clipMeta(clip: Clip): string {
  return kindText(clip) + (clip.has_tape ? " · tape" : "") + (clip.has_draft ? " · draft" : "");
}

interface Props {
  clip: Clip;
  onSelect: (path: string) => unknown;
}

function ClipButtonView({ clip, onSelect }: Props) {
  return (
    <button
      type="button"
      className={clip.selected ? "clip on" : "clip"}
      onClick={() => onSelect(clip.path)}
    >
      <div className="clip-show">{clip.label}</div>
      <div className="clip-meta">{clipMeta(clip)}</div>
    </button>
  );
}

export const ClipButton = memo(ClipButtonView);
