import type { Cue, Word } from "../api";
import type { Turn } from "./types";

// The longest paragraph, in UTF-16 code units, built from more than one word.
export const PARAGRAPH_CHARS = 320;

// A missing or zero end counts as not set.
function endOf(tEnd: number | undefined): number | undefined {
  return typeof tEnd === "number" && tEnd !== 0 ? tEnd : undefined;
}

// Timed words for a cue that came without them: each word gets at least
// 0.12 s, and a cue without an end at least 1 s in all.
export function spreadWords(
  text: string | undefined,
  t: number | undefined,
  tEnd?: number,
): Word[] {
  const pieces = (text ?? "").split(/\s+/).filter((piece) => piece !== "");
  const n = pieces.length;
  if (n === 0) return [];
  const start = t ?? 0;
  const set = endOf(tEnd);
  const span = Math.max(start + 0.12 * n, set ?? start + 1) - start;
  return pieces.map((w, i) => ({
    w,
    t: start + (i / n) * span,
    tEnd: start + ((i + 1) / n) * span,
  }));
}

function endsSentence(word: string): boolean {
  return /[.!?]"?$/.test(word);
}

export function splitParagraphs(words: Word[], max: number = PARAGRAPH_CHARS): Word[][] {
  const grafs: Word[][] = [];
  let current: Word[] = [];
  let length = 0;
  for (const word of words) {
    const cost = word.w.length + (length > 0 ? 1 : 0);
    if (current.length > 0 && length + cost > max) {
      // The word that opens a paragraph because the old one was full never
      // closes it, even at a sentence end.
      grafs.push(current);
      current = [word];
      length = word.w.length;
      continue;
    }
    current.push(word);
    length += cost;
    if (endsSentence(word.w) && length > 0.4 * max) {
      grafs.push(current);
      current = [];
      length = 0;
    }
  }
  if (current.length > 0) grafs.push(current);
  return grafs;
}

function joinWords(words: Word[]): string {
  return words.map((word) => word.w).join(" ");
}

// Consecutive cues of one speaker become one turn whose paragraphs run
// across the cue boundaries. Words are gathered first and split once per
// turn, so a long run of one speaker costs no more than a short one.
export function buildTurns(cues: Cue[]): Turn[] {
  const turns: Turn[] = [];
  cues.forEach((cue, i) => {
    const next = cues[i + 1];
    const end = endOf(cue.tEnd) ?? (next ? next.t : cue.t + 3);
    const words = cue.words && cue.words.length > 0 ? cue.words : spreadWords(cue.text, cue.t, end);
    const speaker = cue.speaker ?? "";
    const last = turns[turns.length - 1];
    if (last && last.speaker === speaker) {
      for (const word of words) last.words.push(word);
      return;
    }
    turns.push({
      id: cue.id,
      t: cue.t,
      clock: cue.clock,
      speaker,
      grafs: [],
      text: "",
      words: [...words],
    });
  });
  for (const turn of turns) {
    turn.grafs = splitParagraphs(turn.words);
    turn.text = joinWords(turn.words);
  }
  return turns;
}

// The word just before the first word that starts after the play head; the
// first word when even that one starts later.
export function currentWord(words: Word[], now: number): Word | undefined {
  if (words.length === 0) return undefined;
  let result = words[0];
  for (const word of words) {
    if (word.t > now) break;
    result = word;
  }
  return result;
}

// The cues and words between the marks. Marks closer than 0.08 s (both 0
// before anything is known) leave the list as it is.
export function trimCues(cues: Cue[], start: number, end: number): Cue[] {
  if (!(end > start + 0.08)) return cues;
  const kept: Cue[] = [];
  for (const cue of cues) {
    const words = cue.words ?? [];
    const lastEnd = words.length > 0 ? endOf(words[words.length - 1].tEnd) : undefined;
    const cueEnd = endOf(cue.tEnd) ?? lastEnd ?? cue.t + 3;
    if (cueEnd < start - 0.05 || cue.t > end + 0.05) continue;
    if (words.length === 0) {
      kept.push(cue);
      continue;
    }
    const inside = words.filter((word) => word.t >= start - 0.02 && word.t <= end + 0.02);
    if (inside.length === 0) continue;
    kept.push({ ...cue, words: inside, text: joinWords(inside) });
  }
  return kept;
}
