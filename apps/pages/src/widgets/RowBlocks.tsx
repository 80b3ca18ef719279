import { useMemo, type ReactNode } from "react";
import { RowBlock } from "./RowBlock";

// Rows are drawn in blocks of this many, so that a changed list compares
// blocks rather than every row; a block draws its rows only when it nears the
// view, and the browser lays out only the blocks in view.
const BLOCK_ROWS = 100;

/**
 * A long list of rows, drawn as the clip rail draws its clips. `renderRow`
 * gives a row (with its key) and should be the same function from one draw to
 * the next: a new one draws every block again. Rows kept as the same objects
 * (see shared/keepShown) are not drawn again.
 */
export function RowBlocks<T>({
  rows,
  rowPx,
  renderRow,
  className,
}: {
  rows: readonly T[];
  rowPx: number;
  renderRow: (row: T, index: number) => ReactNode;
  /** Each block's own class beside `row-block`. */
  className?: string;
}) {
  return useMemo(() => {
    const blocks = [];
    for (let first = 0; first < rows.length; first += BLOCK_ROWS) {
      blocks.push(
        <RowBlock
          key={first}
          rows={rows.slice(first, first + BLOCK_ROWS)}
          first={first}
          rowPx={rowPx}
          renderRow={renderRow}
          eager={first === 0}
          className={className}
        />,
      );
    }
    return blocks;
  }, [rows, rowPx, renderRow, className]);
}
