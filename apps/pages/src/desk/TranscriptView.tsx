import { useLayoutEffect, useMemo, useRef } from "react";
import { api } from "../api";
import { CopyButton } from "../widgets/CopyButton";
import { SpeakerName } from "./SpeakerName";
import { buildTurns, currentWord } from "./tape";
import { TranscriptTurns } from "./TranscriptTurns";
import type { Cue, TranscriptMode, Turn, Word } from "./types";

interface Props {
  cues: Cue[];
  now: number;
  mode: TranscriptMode;
  onMode: (mode: TranscriptMode) => void;
  onSeek: (seconds: number) => void;
  /** Absent while the clip's line is shut: no name can be changed then. */
  onRename?: (from: string, to: string) => void;
  /** Hears a speaker's name edit open and close. */
  onEditing?: (on: boolean) => void;
}

export function copyText(turns: Turn[]): string {
  return turns.map((turn) => `${turn.speaker}\n${turn.text}`).join("\n\n");
}

// The index of currentWord's answer in words that run in time order: the
// word before the first that starts after the play head, else the first.
function wordAt(words: Word[], now: number): number {
  let low = 0;
  let high = words.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (words[middle].t > now) high = middle;
    else low = middle + 1;
  }
  return Math.max(low - 1, 0);
}

function indexOf(words: Word[], now: number): number {
  const current = currentWord(words, now);
  return current ? words.indexOf(current) : -1;
}

export function TranscriptView({ cues, now, mode, onMode, onSeek, onRename, onEditing }: Props) {
  const turns = useMemo(() => buildTurns(cues), [cues]);
  // Every word, paragraph by paragraph, in the order the document shows them.
  const words = useMemo(() => turns.flatMap((turn) => turn.grafs.flat()), [turns]);
  const speakers = useMemo(() => [...new Set(turns.map((turn) => turn.speaker))], [turns]);
  const text = useMemo(() => copyText(turns), [turns]);
  const inOrder = useMemo(
    () => words.every((word, i) => i === 0 || words[i - 1].t <= word.t),
    [words],
  );
  // A play-head step looks the word up by halves where the words run in time
  // order, as they do on any tape; a long tape has thousands.
  const index =
    mode !== "follow" || words.length === 0
      ? -1
      : inOrder
        ? wordAt(words, now)
        : indexOf(words, now);
  const current = index >= 0 ? words[index] : undefined;
  const doc = useRef<HTMLDivElement>(null);
  const marked = useRef<Element | null>(null);

  // The word at the play head carries "on". It is set here on the drawn
  // document, which a play-head step leaves alone (a long tape has thousands
  // of words); the document's elements follow `words` one to one.
  const elements = useRef<Element[]>([]);
  useLayoutEffect(() => {
    elements.current = doc.current ? Array.from(doc.current.getElementsByClassName("tx-word")) : [];
    // React keeps class names it did not change, so the old mark goes by hand.
    marked.current?.classList.remove("on");
    marked.current = null;
  }, [words, mode]);
  useLayoutEffect(() => {
    const element = index >= 0 ? (elements.current[index] ?? null) : null;
    if (marked.current !== element) marked.current?.classList.remove("on");
    element?.classList.add("on");
    marked.current = element;
  }, [index, words, mode]);

  // Scrolled into view only when the current word changes or follow mode starts.
  useLayoutEffect(() => {
    if (mode !== "follow" || !current) return;
    marked.current?.scrollIntoView({ block: "nearest", inline: "nearest" });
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
          <CopyButton text={text} toHost={api.clipboard} />
        </div>
      </div>
      {speakers.length > 0 && (
        <div className="tx-speakers">
          {speakers.map((speaker) => (
            <div className="tx-spk" key={speaker}>
              <span className="faint">Speaker</span>
              <SpeakerName name={speaker} onSave={onRename} onEditing={onEditing} />
            </div>
          ))}
        </div>
      )}
      {cues.length > 0 ? (
        <TranscriptTurns
          ref={doc}
          turns={turns}
          mode={mode}
          onSeek={onSeek}
          onRename={onRename}
          onEditing={onEditing}
        />
      ) : (
        <p className="faint">No tape</p>
      )}
    </div>
  );
}
