import { describe, expect, it } from "vitest";
import { charCount, proposalTitle, proposedList, withBody } from "./draftText";

describe("charCount", () => {
  it.each([
    ["", 0],
    ["Harbour", 7],
    ["line one\nline two", 17],
    ["  \t", 3],
    ["😀", 2], // one code point beyond the BMP: two UTF-16 units
    ["👩‍👩‍👧", 8], // three emoji joined by two zero-width joiners
    ["🇳🇴", 4], // a flag: two regional indicators
    ["e\u0301", 2], // e with a combining acute accent
    ["\u00e9", 1], // the precomposed é
    ["Café ☕ 👍🏽", 11],
  ])("counts %j as %i", (text, count) => {
    expect(charCount(text)).toBe(count);
  });
});

describe("proposals", () => {
  it("keeps only proposals with a body and numbers the shown ones", () => {
    const shown = withBody([
      { id: "", body: "" },
      { id: "", body: "First" },
      { id: "", label: "", body: undefined },
      { id: 9, body: "Second" },
      { id: "", label: "Sharp", body: "Third" },
    ]);
    expect(shown.map((p, i) => proposalTitle(p, i))).toEqual(["Option 1", "9", "Sharp"]);
  });

  it("takes a Compose answer's list, else its composer's", () => {
    expect(proposedList({ proposals: [{ id: 1, body: "a" }] })).toHaveLength(1);
    expect(proposedList({ composer: { proposals: [{ id: 2, body: "b" }, { id: 3 }] } })).toEqual([
      { id: 2, body: "b" },
    ]);
    expect(proposedList({})).toEqual([]);
  });
});
