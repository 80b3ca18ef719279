import { describe, expect, it } from "vitest";
import { readAuthParams } from "./authParams";

describe("address parameters of the sign-in screen", () => {
  it.each([
    ["nothing", "", false, { handle: null, gate: null, token: null, form: null }],
    ["a handle", "?handle=ann", true, { handle: "ann", gate: null, token: null, form: null }],
    [
      "a code on an empty desk",
      "?code=G1",
      false,
      { handle: null, gate: "G1", token: null, form: "signup" },
    ],
    [
      "a code on a desk with members",
      "?code=G1",
      true,
      { handle: null, gate: "G1", token: null, form: null },
    ],
    [
      "gate as the alias",
      "?gate=G2",
      false,
      { handle: null, gate: "G2", token: null, form: "signup" },
    ],
    [
      "code before gate",
      "?gate=G2&code=G1",
      false,
      { handle: null, gate: "G1", token: null, form: "signup" },
    ],
    [
      "an empty code falls to gate",
      "?code=&gate=G2",
      false,
      { handle: null, gate: "G2", token: null, form: "signup" },
    ],
    [
      "an invite",
      "?handle=bo&invite=T1",
      true,
      { handle: "bo", gate: null, token: "T1", form: "signin" },
    ],
    [
      "token as the alias",
      "?token=T2",
      true,
      { handle: null, gate: null, token: "T2", form: "signin" },
    ],
    [
      "a code and an invite",
      "?code=G1&invite=T1",
      false,
      { handle: null, gate: "G1", token: "T1", form: "signin" },
    ],
  ])("%s", (_name, search, hasUsers, expected) => {
    expect(readAuthParams(search, hasUsers)).toEqual(expected);
  });
});
