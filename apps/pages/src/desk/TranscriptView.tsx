import { useLayoutEffect, useMemo, useRef } from "react";
import { CopyButton } from "../widgets/CopyButton";
import { SpeakerName } from "./SpeakerName";
import { buildTurns, currentWord } from "./tape";
import { TranscriptTurn } from "./TranscriptTurn";
import type { Cue, TranscriptMode, Turn, Word } from "./types";

interface Props {
  cues: Cue[];
  now: number;
  mode: TranscriptMode;
  onMode: (mode: TranscriptMode) => void;
  onSeek: (seconds: number) => void;
  onRename: (from: string, to: string) => void;
}

export function copyText(turns: Turn[]): string {
  return turns.map((turn) => `${turn.speaker}\n${turn.text}`).join("\n\n");
}

export function TranscriptView({ cues, now, mode, onMode, onSeek, onRename }: Props) {
  const turns = useMemo(() => buildTurns(cues), [cues]);
  // Every word paragraph by paragraph, and the turn that holds it.
  const { words, turnOf } = useMemo(() => {
    const all: Word[] = [];
    const owner = new Map<Word, number>();
    turns.forEach((turn, i) => {
      for (const graf of turn.grafs)
        for (const word of graf) {
          all.push(word);
          owner.set(word, i);
        }
    });
    return { words: all, turnOf: owner };
  }, [turns]);
  const speakers = useMemo(() => [...new Set(turns.map((turn) => turn.speaker))], [turns]);
  const text = useMemo(() => copyText(turns), [turns]);
  const current = mode === "follow" ? currentWord(words, now) : undefined;
  const currentTurn = current ? turnOf.get(current) : undefined;
  const doc = useRef<HTMLDivElement>(null);

  // Scrolled into view only when the current word changes or follow mode starts.
  useLayoutEffect(() => {
    if (mode !== "follow" || !current) return;
    doc.current
      ?.querySelector(".tx-word.on")
      ?.scrollIntoView({ block: "nearest", inline: "nearest" });
    // The word is named by its time and text, not by the object.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [mode, current?.t, current?.w]);

  return (
    <div className={`tx ${mode}`}>
      <div className="tx-head">
        <span>Transcript</span>
        <div className="tx-tools">
          <button
            type="button"
            className={mode === "follow" ? "btn primary" : "btn"}
            onClick={() => onMode("follow")}
          >
            Follow
          </button>
          <button
            type="button"
            className={mode === "copy" ? "btn primary" : "btn"}
            onClick={() => onMode("copy")}
          >
            Select
          </button>
          <CopyButton text={text} />
        </div>
      </div>
      {speakers.length > 0 && (
        <div className="tx-speakers">
          {speakers.map((speaker) => (
            <div className="tx-spk" key={speaker}>
              <span className="faint">Speaker</span>
              <SpeakerName name={speaker} onSave={onRename} />
            </div>
          ))}
        </div>
      )}
      {cues.length > 0 ? (
        <div ref={doc} className={mode === "copy" ? "tx-doc select" : "tx-doc"}>
          {turns.map((turn, i) => (
            <TranscriptTurn
              key={i}
              turn={turn}
              mode={mode}
              current={currentTurn === i ? current : undefined}
              onSeek={onSeek}
              onRename={onRename}
            />
          ))}
        </div>
      ) : (
        <p className="faint">No tape</p>
      )}
    </div>
  );
}
