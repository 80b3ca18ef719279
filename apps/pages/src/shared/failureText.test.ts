import { describe, expect, it } from "vitest";
import { failureText } from "./failureText";

describe("failureText", () => {
  it.each<[string, unknown, string]>([
    ["an error", new TypeError("Failed to fetch"), "Failed to fetch"],
    ["an error-shaped object", { message: "shaped like an error" }, "shaped like an error"],
    ["a plain-text rejection", "plain", "plain"],
    ["an error without a message", new Error(""), "Error"],
    ["null", null, "null"],
    ["a number", 404, "404"],
    ["an object whose message is not a text", { message: 5 }, "[object Object]"],
  ])("%s", (_name, failure, text) => {
    expect(failureText(failure)).toBe(text);
  });
});
