import { describe, expect, it } from "vitest";
import { buildTurns, currentWord, splitParagraphs, spreadWords, trimCues } from "./tape";
import type { Cue, Word } from "../api";

const word = (w: string, t = 0, tEnd?: number): Word => ({ w, t, tEnd });
const ofLengths = (...lengths: number[]) => lengths.map((n, i) => word("x".repeat(n), i));
const shape = (grafs: Word[][]) => grafs.map((graf) => graf.map((w) => w.w.length));

describe("spreadWords", () => {
  it("gives three words without an end one second in all", () => {
    const words = spreadWords("one  two\tthree", 10);
    expect(words.map((w) => w.w)).toEqual(["one", "two", "three"]);
    expect(words.map((w) => w.t)).toEqual(
      [10, 10 + 1 / 3, 10 + 2 / 3].map((x) => expect.closeTo(x, 9)),
    );
    expect(words.map((w) => w.tEnd)).toEqual(
      [10 + 1 / 3, 10 + 2 / 3, 11].map((x) => expect.closeTo(x, 9)),
    );
  });

  it("stretches twenty words over a one-second cue to 2.4 s", () => {
    const words = spreadWords(Array(20).fill("w").join(" "), 5, 6);
    expect(words[19].tEnd).toBeCloseTo(7.4, 9);
    expect(words[1].t).toBeCloseTo(5.12, 9);
  });

  it.each([
    ["empty", ""],
    ["blanks only", " \n\t "],
    ["missing", undefined],
  ])("gives no words for %s text", (_name, text) => {
    expect(spreadWords(text, 3, 4)).toEqual([]);
  });

  it("counts a missing start as 0 and a zero end as not set", () => {
    expect(spreadWords("a b", undefined, 0)).toEqual([word("a", 0, 0.5), word("b", 0.5, 1)]);
  });
});

describe("splitParagraphs", () => {
  // 40 words of 7 units with 39 blanks: 319 units. One of 8 makes 320.
  const fill = (last: number) => ofLengths(...Array(39).fill(7), last);

  it.each([
    ["exactly 320 units make one paragraph", [...fill(8)], [40]],
    ["one more word starts a second", [...fill(8), word("y")], [40, 1]],
    ["321 units make two", [...fill(9)], [39, 1]],
    [
      "a single word longer than the limit stands alone",
      [word("a"), word("z".repeat(400)), word("b")],
      [1, 1, 1],
    ],
  ])("%s", (_name, words, sizes) => {
    expect(splitParagraphs(words as Word[]).map((g) => g.length)).toEqual(sizes);
  });

  it.each([
    ["a full stop past 128 units closes", "end.", true],
    ["a question mark and a straight quote closes", 'end?"', true],
    ["a bang closes", "end!", true],
    ["a curly quote hides the end", "end.\u201d", false],
    ["a quote and a bracket hide the end", 'end.")', false],
    ["no mark, no close", "end", false],
  ])("%s", (_name, last, closes) => {
    // 13 words of 9 units with blanks: 129 units before the last word.
    const words = [...ofLengths(...Array(13).fill(9)), word(last), word("next")];
    const nine = Array(13).fill(9);
    expect(shape(splitParagraphs(words))).toEqual(
      closes ? [[...nine, last.length], [4]] : [[...nine, last.length, 4]],
    );
  });

  it.each([
    [
      "a sentence end as the last word leaves no empty paragraph",
      [...Array(13).fill(9), 4],
      "end.",
    ],
    ["a first word longer than the limit stands alone", [400], "z".repeat(400)],
  ])("%s", (_name, lengths, last) => {
    const words = [...ofLengths(...lengths.slice(0, -1)), word(last)];
    expect(shape(splitParagraphs(words))).toEqual([lengths]);
  });

  it("starts a paragraph after one closed by a sentence end without a blank", () => {
    // 13 + 1 + 14 = 28 > 0.4 * 50: the first closes; the second holds 13 units.
    const words = [
      word("x".repeat(13)),
      word("y".repeat(13) + "."),
      word("z".repeat(6)),
      word("w".repeat(6)),
    ];
    expect(shape(splitParagraphs(words, 50))).toEqual([
      [13, 14],
      [6, 6],
    ]);
  });

  it.each([
    // 12 words of 9 units and their 11 blanks: 119 units; then a blank and the last word.
    ["at 127 units stays open", "x".repeat(6) + ".", 1],
    ["at exactly 128 units stays open", "x".repeat(7) + ".", 1],
    ["at 129 units closes", "x".repeat(8) + ".", 2],
  ])("a sentence end %s", (_name, last, count) => {
    const words = [...ofLengths(...Array(12).fill(9)), word(last), word("next")];
    expect(splitParagraphs(words).length).toBe(count);
  });

  it("never lets the word that opened a full paragraph close it", () => {
    const words = [
      ...ofLengths(...Array(39).fill(7), 8),
      word("x".repeat(200) + "."),
      word("tail"),
    ];
    expect(shape(splitParagraphs(words))).toEqual([
      [...Array(39).fill(7), 8],
      [201, 4],
    ]);
  });

  it("counts UTF-16 code units", () => {
    // Each emoji is two units: 159 of them, a blank and one letter make 320.
    const emoji = "\u{1F600}".repeat(159);
    expect(splitParagraphs([word(emoji), word("a")], 320).length).toBe(1);
    expect(splitParagraphs([word(emoji), word("ab")], 320).length).toBe(2);
  });

  it("takes the limit it is given", () => {
    expect(shape(splitParagraphs(ofLengths(3, 3, 3), 7))).toEqual([[3, 3], [3]]);
  });
});

describe("buildTurns", () => {
  it("joins consecutive cues of one speaker into one turn with the first cue's clock", () => {
    const cues: Cue[] = [
      { id: 1, t: 0, clock: "00:00", speaker: "Ann", text: "One two." },
      { id: 2, t: 2, clock: "00:02", speaker: "Ann", words: [word("three", 2, 2.5)] },
      { id: 3, t: 4, clock: "00:04", speaker: "Ann", text: "four" },
      { id: 4, t: 9, clock: "00:09", speaker: "Bo", text: "five six" },
    ];
    const turns = buildTurns(cues);
    expect(turns.map((t) => [t.id, t.clock, t.speaker, t.text])).toEqual([
      [1, "00:00", "Ann", "One two. three four"],
      [4, "00:09", "Bo", "five six"],
    ]);
    // Paragraphs ignore the cue boundaries.
    expect(turns[0].grafs.map((g) => g.length)).toEqual([4]);
  });

  it.each([
    ["its own end", { t: 1, tEnd: 2, text: "a b" }, 2],
    ["the next cue's start", { t: 1, text: "a b" }, 5],
    ["three seconds without a next cue", { t: 1, text: "a b" }, 4, true],
  ])("ends a cue without words at %s", (_name, cue, end, alone = false) => {
    const cues: Cue[] = alone ? [cue as Cue] : [cue as Cue, { t: 5, speaker: "other", text: "z" }];
    expect(buildTurns(cues)[0].words[1].tEnd).toBeCloseTo(end, 9);
  });

  it("spreads the text of a cue whose word list is empty", () => {
    const turns = buildTurns([{ t: 1, tEnd: 2, speaker: "A", text: "a b", words: [] }]);
    expect(turns[0].words.map((w) => [w.w, w.t])).toEqual([
      ["a", 1],
      ["b", 1.5],
    ]);
  });

  it("gives a cue without a speaker an empty speaker", () => {
    expect(buildTurns([{ t: 0, text: "a" }])[0].speaker).toBe("");
  });

  it("counts two cues without a speaker as one speaker", () => {
    expect(
      buildTurns([
        { t: 0, text: "a" },
        { t: 1, text: "b" },
      ]).length,
    ).toBe(1);
  });
});

describe("currentWord", () => {
  const words = [word("a", 1), word("b", 2), word("c", 3)];
  it.each([
    ["before the first word", 0.5, "a"],
    ["at a word's start", 2, "b"],
    ["between words", 2.7, "b"],
    ["past the end", 99, "c"],
  ])("%s", (_name, now, w) => {
    expect(currentWord(words, now)?.w).toBe(w);
  });

  it("gives none without words", () => {
    expect(currentWord([], 1)).toBeUndefined();
  });
});

describe("trimCues", () => {
  const cues: Cue[] = [
    {
      id: 1,
      t: 0,
      tEnd: 2,
      speaker: "A",
      text: "a b c",
      words: [word("a", 0, 0.5), word("b", 1, 1.5), word("c", 1.9, 2)],
    },
    { id: 2, t: 2, tEnd: 4, speaker: "B", text: "no words here" },
    { id: 3, t: 5, speaker: "A", text: "d e", words: [word("d", 5, 5.5), word("e", 6, 6.4)] },
  ];

  it.each([
    ["both marks at 0", 0, 0],
    ["end equal to start + 0.08", 1, 1.08],
    ["end before start", 3, 1],
  ])("gives the input unchanged with %s", (_name, start, end) => {
    expect(trimCues(cues, start, end)).toBe(cues);
  });

  it.each([
    ["marks 0.1 s apart filter words", 0.98, 1.08, [[1, "b"]]],
    ["a cue without words enters whole", 2.5, 3, [[2, "no words here"]]],
    [
      "words within 0.02 s outside the marks stay",
      1.01,
      4.99,
      [
        [1, "b c"],
        [2, "no words here"],
        [3, "d"],
      ],
    ],
    ["a cue that ends 0.05 s before the start is left out", 4.06, 4.5, []],
    ["a cue that ends within 0.05 s of the start stays", 4.04, 4.5, [[2, "no words here"]]],
    ["marks that exclude every cue", 20, 30, []],
  ])("%s", (_name, start, end, expected) => {
    expect(trimCues(cues, start, end).map((c) => [c.id, c.text])).toEqual(expected);
  });

  // Each bound computed the way the filter computes it, so it lies exactly on the edge.
  it.each<[string, Cue, number, number, boolean]>([
    ["a cue ending exactly 0.05 s before the start stays", { t: 0, tEnd: 4 }, 4.05, 5, true],
    ["a cue starting exactly 0.05 s after the end stays", { t: 2 + 0.05, tEnd: 3 }, 1, 2, true],
    [
      "a word starting exactly 0.02 s before the start stays",
      { t: 0, tEnd: 9, words: [word("a", 3 - 0.02)] },
      3,
      5,
      true,
    ],
    [
      "a word starting exactly 0.02 s after the end stays",
      { t: 0, tEnd: 9, words: [word("a", 5 + 0.02)] },
      3,
      5,
      true,
    ],
    [
      "a cue whose words all lie outside the marks is left out",
      { t: 0, tEnd: 10, words: [word("a", 0), word("b", 9)] },
      4,
      5,
      false,
    ],
    [
      "a cue without an end ends with its last word",
      { t: 0, words: [word("a", 0, 1), word("b", 6, 10)] },
      5,
      7,
      true,
    ],
    ["a cue without an end or words lasts 3 s", { t: 4, text: "x" }, 6.5, 8, true],
    ["and no longer", { t: 4, text: "x" }, 7.1, 8, false],
  ])("%s", (_name, one, start, end, kept) => {
    expect(trimCues([one], start, end).length).toBe(kept ? 1 : 0);
  });

  it("leaves the input list and its cues alone", () => {
    const before = JSON.stringify(cues);
    trimCues(cues, 0.98, 1.08);
    expect(JSON.stringify(cues)).toBe(before);
  });
});
