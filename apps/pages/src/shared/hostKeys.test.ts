// Every table that a host value looks up: ids and statuses that name members
// of a plain object are texts like any other.
import { describe, expect, it } from "vitest";
import { sameJson } from "../desk/sameJson";
import { badgeTone } from "../ops/OpsBadge";
import { badge } from "../setup/rules";

const OBJECT_NAMES = ["__proto__", "constructor", "toString", "hasOwnProperty"];

describe.each(OBJECT_NAMES)("the host text %j", (name) => {
  it("is an unknown status of the Setup pill", () => {
    expect(badge(name)).toEqual({ tone: "down", text: name });
  });

  it("is an unknown status of the Ops pill", () => {
    expect(badgeTone(name)).toBe("down");
  });

  it("is a key like any other when two documents are compared", () => {
    const withKey = JSON.parse(`{"${name}": {}}`);
    expect(sameJson(withKey, { other: {} })).toBe(false);
    expect(sameJson({ other: {} }, withKey)).toBe(false);
    expect(sameJson(withKey, JSON.parse(`{"${name}": {}}`))).toBe(true);
  });
});
