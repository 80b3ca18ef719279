import { memo, useEffect, useRef, useState } from "react";
import { ClipButton } from "./ClipButton";
import type { Clip } from "../api";

// What a row of the rail takes before it is drawn, for the room a page keeps.
const ROW_PX = 52;

interface Props {
  clips: Clip[];
  onSelect: (path: string) => unknown;
  /** Draw the rows at once (the first page); else when the page nears the rail's view. */
  eager: boolean;
}

function ClipPageView({ clips, onSelect, eager }: Props) {
  const box = useRef<HTMLDivElement>(null);
  const [near, setNear] = useState(eager);

  // A page keeps its rows once drawn: the browser then skips them out of view.
  useEffect(() => {
    const page = box.current;
    if (near || !page) return;
    const watch = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) setNear(true);
      },
      { root: page.closest(".rail"), rootMargin: "1000px 0px" },
    );
    watch.observe(page);
    return () => watch.disconnect();
  }, [near]);

  if (!near) {
    return <div ref={box} className="clip-page" style={{ height: clips.length * ROW_PX }} />;
  }
  return (
    <div ref={box} className="clip-page">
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
  (before, after) =>
    before.onSelect === after.onSelect &&
    before.eager === after.eager &&
    sameClips(before.clips, after.clips),
);
