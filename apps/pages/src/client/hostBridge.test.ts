import { afterEach, describe, expect, it, vi } from "vitest";
import { findInvoke, hasBridge, hostControl, invokeHost } from "./hostBridge";

type W = Record<string, unknown>;
const w = window as unknown as W;

afterEach(() => {
  delete w.__WINDOW_SHELL_INTERNALS__;
  delete w.__WINDOW_SHELL__;
});

function install(places: Array<"internal" | "core" | "direct">) {
  const calls: string[] = [];
  const fn = (where: string) =>
    vi.fn(async (cmd: string) => (calls.push(`${where}:${cmd}`), where));
  if (places.includes("internal")) w.__WINDOW_SHELL_INTERNALS__ = { invoke: fn("internal") };
  const pub: W = {};
  if (places.includes("core")) pub.core = { invoke: fn("core") };
  if (places.includes("direct")) pub.invoke = fn("direct");
  if (places.includes("core") || places.includes("direct")) w.__WINDOW_SHELL__ = pub;
  return calls;
}

describe("findInvoke", () => {
  it.each<[string, Array<"internal" | "core" | "direct">, string]>([
    ["internal first", ["internal", "core", "direct"], "internal"],
    ["core before direct", ["core", "direct"], "core"],
    ["core alone", ["core"], "core"],
    ["direct alone", ["direct"], "direct"],
  ])("%s", async (_name, places, where) => {
    const calls = install(places);
    expect(hasBridge()).toBe(true);
    await expect(findInvoke()!("host_status")).resolves.toBe(where);
    expect(calls).toEqual([`${where}:host_status`]);
  });

  it("gives null when no place holds a function", () => {
    expect(findInvoke()).toBeNull();
    w.__WINDOW_SHELL__ = { core: { invoke: "not a function" } };
    w.__WINDOW_SHELL_INTERNALS__ = {};
    expect(findInvoke()).toBeNull();
    expect(hasBridge()).toBe(false);
  });

  it("looks again on every call", () => {
    expect(hasBridge()).toBe(false);
    install(["core"]);
    expect(hasBridge()).toBe(true);
  });

  it("keeps the holder as this", async () => {
    const holder = {
      tag: "shell",
      invoke(this: { tag: string }) {
        return Promise.resolve(this.tag);
      },
    };
    w.__WINDOW_SHELL_INTERNALS__ = holder;
    await expect(findInvoke()!("x")).resolves.toBe("shell");
  });
});

describe("invokeHost and hostControl", () => {
  it("gives null without a bridge and calls nothing", async () => {
    await expect(invokeHost("host_start")).resolves.toBeNull();
    await expect(hostControl.openFolder("var")).resolves.toBeNull();
  });

  it("passes the command, its arguments and an empty object by default", async () => {
    const invoke = vi.fn(async () => ({ up: true }));
    w.__WINDOW_SHELL__ = { core: { invoke } };
    await hostControl.start();
    await hostControl.stop();
    await hostControl.restart();
    await hostControl.status();
    await hostControl.logTail();
    await hostControl.logTail(5);
    await hostControl.openFolder("logs");
    expect(invoke.mock.calls).toEqual([
      ["host_start", {}],
      ["host_stop", {}],
      ["host_restart", {}],
      ["host_status", {}],
      ["host_log_tail", { n: 80 }],
      ["host_log_tail", { n: 5 }],
      ["open_folder", { id: "logs" }],
    ]);
  });

  it("passes a rejection on unchanged", async () => {
    w.__WINDOW_SHELL__ = { core: { invoke: () => Promise.reject("command not allowed") } };
    await expect(hostControl.stop()).rejects.toBe("command not allowed");
  });
});
