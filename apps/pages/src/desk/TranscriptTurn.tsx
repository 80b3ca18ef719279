import { memo } from "react";
import { SpeakerName } from "./SpeakerName";
import type { TranscriptMode, Turn } from "./types";

interface Props {
  turn: Turn;
  mode: TranscriptMode;
  onSeek: (seconds: number) => void;
  /** Absent while the clip's line is shut: no name can be changed then. */
  onRename?: (from: string, to: string) => void;
  onEditing?: (on: boolean) => void;
}

// One speaker turn. The word at the play head is marked by TranscriptView
// itself, so a play-head step draws no turn again.
function TranscriptTurnView({ turn, mode, onSeek, onRename, onEditing }: Props) {
  return (
    <div className="tx-turn">
      <div className="tx-label">
        <SpeakerName name={turn.speaker} onSave={onRename} onEditing={onEditing} />
        <span className="tx-t">{turn.clock}</span>
      </div>
      {mode === "copy" ? (
        <p className="tx-graf select">{turn.text}</p>
      ) : (
        turn.grafs.map((words, i) => (
          <p className="tx-graf" key={i}>
            {words.map((word, j) => (
              <span key={j} className="tx-word" onClick={() => onSeek(word.t)}>
                {word.w}{" "}
              </span>
            ))}
          </p>
        ))
      )}
    </div>
  );
}

export const TranscriptTurn = memo(TranscriptTurnView);
