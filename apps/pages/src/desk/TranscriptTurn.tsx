import { memo } from "react";
import { SpeakerName } from "./SpeakerName";
import type { TranscriptMode, Turn, Word } from "./types";

interface GrafProps {
  words: Word[];
  current: Word | undefined;
  onSeek: (seconds: number) => void;
}

// One paragraph of follow mode. Memoised so that a play-head step redraws only
// the paragraphs that hold the old and the new current word.
const Graf = memo(function Graf({ words, current, onSeek }: GrafProps) {
  return (
    <p className="tx-graf">
      {words.map((word, i) => (
        <span
          key={i}
          className={word === current ? "tx-word on" : "tx-word"}
          onClick={() => onSeek(word.t)}
        >
          {word.w}{" "}
        </span>
      ))}
    </p>
  );
});

interface Props {
  turn: Turn;
  mode: TranscriptMode;
  // The current word when it is one of this turn's, else none.
  current: Word | undefined;
  onSeek: (seconds: number) => void;
  onRename: (from: string, to: string) => void;
}

function TranscriptTurnView({ turn, mode, current, onSeek, onRename }: Props) {
  return (
    <div className="tx-turn">
      <div className="tx-label">
        <SpeakerName name={turn.speaker} onSave={onRename} />
        <span className="tx-t">{turn.clock}</span>
      </div>
      {mode === "copy" ? (
        <p className="tx-graf select">{turn.text}</p>
      ) : (
        turn.grafs.map((words, i) => (
          <Graf
            key={i}
            words={words}
            current={current && words.includes(current) ? current : undefined}
            onSeek={onSeek}
          />
        ))
      )}
    </div>
  );
}

export const TranscriptTurn = memo(TranscriptTurnView);
