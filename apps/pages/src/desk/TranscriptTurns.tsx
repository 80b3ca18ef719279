import { memo, type Ref } from "react";
import { TranscriptTurn } from "./TranscriptTurn";
import type { TranscriptMode, Turn } from "./types";

interface Props {
  turns: Turn[];
  mode: TranscriptMode;
  onSeek: (seconds: number) => void;
  /** Absent while the clip's line is shut: no name can be changed then. */
  onRename?: (from: string, to: string) => void;
  onEditing?: (on: boolean) => void;
  ref?: Ref<HTMLDivElement>;
}

// The document of turns; memoised so that the play head moving redraws none of it.
function TranscriptTurnsView({ turns, mode, onSeek, onRename, onEditing, ref }: Props) {
  return (
    <div ref={ref} className={mode === "copy" ? "tx-doc select" : "tx-doc"}>
      {turns.map((turn, i) => (
        <TranscriptTurn
          key={i}
          turn={turn}
          mode={mode}
          onSeek={onSeek}
          onRename={onRename}
          onEditing={onEditing}
        />
      ))}
    </div>
  );
}

export const TranscriptTurns = memo(TranscriptTurnsView);
