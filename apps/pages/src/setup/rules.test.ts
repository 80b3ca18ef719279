import { describe, expect, it } from "vitest";
import type { User } from "../api";
import { backupNote, badge, memberControls } from "./rules";

describe("badge", () => {
  it.each([
    ["connected", "ok", "connected"],
    ["active", "ok", "active"],
    ["open", "ok", "open"],
    ["needs-auth", "warn", "needs-auth"],
    ["paused", "warn", "paused"],
    ["inactive", "warn", "inactive"],
    ["setup", "warn", "being set up"],
    ["error", "err", "error"],
    ["Error", "down", "Error"],
    ["idle", "down", "idle"],
    ["app-admin", "down", "app-admin"],
    [undefined, "down", ""],
  ])("%j is a %s pill reading %j", (status, tone, text) => {
    expect(badge(status)).toEqual({ tone, text });
  });
});

describe("member rules", () => {
  const member = (id: string, role: string): User => ({ id, handle: id, display: id, role });
  const controls = (users: User[], who: string, self: string) =>
    memberControls(
      users.find((u) => u.id === who)!,
      users,
      self,
    );

  it.each([
    // users, card, signed in as, expected
    [
      "the only app-admin, seen by itself",
      ["a:app-admin", "b:editor"],
      "a",
      "a",
      [true, true, true],
    ],
    [
      "the only app-admin, seen by another",
      ["a:app-admin", "b:editor"],
      "a",
      "b",
      [false, true, true],
    ],
    [
      "one of two app-admins, seen by itself",
      ["a:app-admin", "b:app-admin"],
      "a",
      "a",
      [true, false, true],
    ],
    [
      "one of two app-admins, seen by the other",
      ["a:app-admin", "b:app-admin"],
      "b",
      "a",
      [false, false, false],
    ],
    ["an editor, seen by an admin", ["a:app-admin", "b:editor"], "b", "a", [false, false, false]],
    ["oneself as an editor", ["a:app-admin", "b:editor"], "b", "b", [true, false, true]],
  ])("%s", (_name, spec, who, self, [isSelf, roleDisabled, deleteDisabled]) => {
    const users = (spec as string[]).map((s) => member(...(s.split(":") as [string, string])));
    expect(controls(users, who as string, self as string)).toEqual({
      self: isSelf,
      roleDisabled,
      deleteDisabled,
    });
  });
});

describe("backupNote", () => {
  it.each([
    [1536, "Saved bk1 (2 KB)."],
    [511, "Saved bk1 (0 KB)."],
    [512, "Saved bk1 (1 KB)."],
    [0, "Saved bk1 (0 KB)."],
  ])("%i bytes", (bytes, note) => {
    expect(backupNote({ id: "bk1", bytes })).toBe(note);
  });
});
