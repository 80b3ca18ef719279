import { memo } from "react";
import { ClipButton } from "./ClipButton";
import type { Clip } from "../api";

interface Props {
  clips: Clip[];
  onSelect: (path: string) => unknown;
}

function ClipPageView({ clips, onSelect }: Props) {
  return (
    <div className="clip-page">
      {clips.map((clip) => (
        <ClipButton key={clip.path} clip={clip} onSelect={onSelect} />
      ))}
    </div>
  );
}

const sameClips = (a: Clip[], b: Clip[]) => a.length === b.length && a.every((c, i) => c === b[i]);

// A page of the rail draws again only when one of its entries is another object.
export const ClipPage = memo(
  ClipPageView,
  (before, after) => before.onSelect === after.onSelect && sameClips(before.clips, after.clips),
);
