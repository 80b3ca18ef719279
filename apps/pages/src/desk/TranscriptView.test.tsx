import { render } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { TranscriptView } from "./TranscriptView";
import type { Cue } from "./types";

function cue(id: string, times: number[]): Cue {
  const words = times.map((t, i) => ({ w: `${id}${i}`, t, tEnd: t + 0.1 }));
  return {
    id,
    t: times[0],
    tEnd: times.at(-1)! + 0.1,
    clock: "0s",
    speaker: "Ann",
    text: "",
    words,
  };
}

const inOrder = [cue("a", [1, 2, 3]), cue("b", [4, 5, 6])];
// Times out of order (a retimed cue): the first word that starts after the
// play head ends the search, as currentWord has it.
const outOfOrder = [cue("a", [1, 5, 3]), cue("b", [2, 6, 4])];

const noop = () => {};

describe("TranscriptView marks the word under the play head", () => {
  beforeEach(() => {
    // jsdom lays nothing out.
    Element.prototype.scrollIntoView = vi.fn();
  });

  it.each([
    ["before the first word", inOrder, 0, "a0"],
    ["on a word's start", inOrder, 3, "a2"],
    ["between two words", inOrder, 4.5, "b0"],
    ["after the last word", inOrder, 99, "b2"],
    ["at an unknown time", inOrder, Number.NaN, "b2"],
    ["out of order, before a later word", outOfOrder, 4, "a0"],
    ["out of order, past every word", outOfOrder, 99, "b2"],
  ])("%s", (_name, cues, now, marked) => {
    const view = render(
      <TranscriptView
        cues={cues}
        now={now}
        mode="follow"
        onMode={noop}
        onSeek={noop}
        onRename={noop}
      />,
    );
    const on = [...view.container.querySelectorAll(".tx-word.on")].map((word) =>
      word.textContent?.trim(),
    );
    expect(on).toEqual([marked]);
  });
});
