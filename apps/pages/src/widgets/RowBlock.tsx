import { memo, useEffect, useRef, useState, type ReactNode } from "react";

export interface RowBlockProps<T> {
  rows: readonly T[];
  /** The place of the block's first row in the whole list. */
  first: number;
  /** What a row takes before it is drawn, for the room the block keeps. */
  rowPx: number;
  renderRow: (row: T, index: number) => ReactNode;
  /** Draw the rows at once (the first block); else when the block nears the view. */
  eager: boolean;
  /** The block's own class beside `row-block`. */
  className?: string;
}

// The nearest ancestor that scrolls, whose view the block waits to near; none: the window's.
function scrollerOf(element: HTMLElement): HTMLElement | null {
  for (let up = element.parentElement; up; up = up.parentElement) {
    const { overflowY } = getComputedStyle(up);
    if (overflowY === "auto" || overflowY === "scroll") return up;
  }
  return null;
}

function RowBlockView<T>({ rows, first, rowPx, renderRow, eager, className }: RowBlockProps<T>) {
  const box = useRef<HTMLDivElement>(null);
  const [near, setNear] = useState(eager);

  // A block keeps its rows once drawn: the browser then skips them out of view.
  useEffect(() => {
    const block = box.current;
    if (near || !block) return;
    const watch = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) setNear(true);
      },
      { root: scrollerOf(block), rootMargin: "1000px 0px" },
    );
    watch.observe(block);
    return () => watch.disconnect();
  }, [near]);

  const room = rows.length * rowPx;
  const classes = className ? `row-block ${className}` : "row-block";
  if (!near) return <div ref={box} className={classes} style={{ height: room }} />;
  return (
    <div ref={box} className={classes} style={{ containIntrinsicSize: `auto ${room}px` }}>
      {rows.map((row, i) => renderRow(row, first + i))}
    </div>
  );
}

const sameRows = <T,>(a: readonly T[], b: readonly T[]) =>
  a.length === b.length && a.every((row, i) => row === b[i]);

// A block draws again only when one of its rows is another object.
export const RowBlock = memo(
  RowBlockView,
  (before, after) =>
    before.first === after.first &&
    before.rowPx === after.rowPx &&
    before.renderRow === after.renderRow &&
    before.eager === after.eager &&
    before.className === after.className &&
    sameRows(before.rows, after.rows),
) as <T>(props: RowBlockProps<T>) => ReactNode;
