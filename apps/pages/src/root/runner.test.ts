import { describe, expect, it, vi } from "vitest";
import { makeRunner } from "./runner";

function setup(reload: () => Promise<unknown> = async () => {}) {
  const log: string[] = [];
  const hooks = {
    setBusy: (label: string | null) => log.push(`busy ${label}`),
    setError: (text: string | null) => log.push(`error ${text}`),
    reload: vi.fn(async () => {
      log.push("reload");
      return reload();
    }),
  };
  return { log, hooks, run: makeRunner(hooks) };
}

describe("action runner", () => {
  it("sets the busy label, reloads after success and clears the label", async () => {
    const { log, run } = setup();
    await run("sync", async () => log.push("action"));
    expect(log).toEqual(["busy sync", "error null", "action", "reload", "busy null"]);
  });

  it.each([
    ["an HTTP failure", new Error("not signed in"), "not signed in"],
    ["a plain-text rejection", "host is glass only", "host is glass only"],
    ["an error without a message", new Error(""), "Error"],
  ])("shows %s and does not reload", async (_name, failure, text) => {
    const { log, hooks, run } = setup();
    await expect(run("tick", () => Promise.reject(failure))).resolves.toBeUndefined();
    expect(hooks.reload).not.toHaveBeenCalled();
    expect(log).toEqual(["busy tick", "error null", `error ${text}`, "busy null"]);
  });

  it.each([
    ["succeeds", () => Promise.resolve(), ["error null", "action"]],
    [
      "fails",
      () => Promise.reject(new Error("no invite")),
      ["error null", "action", "error no invite"],
    ],
  ])("runs a quiet action that %s without busy label or reload", async (_name, end, want) => {
    const { log, hooks, run } = setup();
    await run(
      "copy",
      () => {
        log.push("action");
        return end();
      },
      { quiet: true },
    );
    expect(hooks.reload).not.toHaveBeenCalled();
    expect(log).toEqual(want);
  });

  it("notes the draft before the action and hands that note to the reload", async () => {
    const log: string[] = [];
    const reload = vi.fn(async (since?: string) => log.push(`reload since ${since}`));
    const run = makeRunner({
      setBusy: () => {},
      setError: () => {},
      mark: () => {
        log.push("mark");
        return "m1";
      },
      reload,
    });
    await run("sync", async () => log.push("action"));
    expect(log).toEqual(["mark", "action", "reload since m1"]);
  });

  it("reports a failed reload", async () => {
    const { log, run } = setup(() => Promise.reject(new Error("Unauthorized")));
    await run("out", async () => {});
    expect(log.slice(-2)).toEqual(["error Unauthorized", "busy null"]);
  });

  it("lets the first action to end clear the label of a later one", async () => {
    const { log, run } = setup();
    let endFirst!: () => void;
    const first = run("a", () => new Promise<void>((r) => (endFirst = r)));
    const second = run("b", () => new Promise<void>(() => {}));
    endFirst();
    await first;
    expect(log.filter((l) => l.startsWith("busy"))).toEqual(["busy a", "busy b", "busy null"]);
    void second;
  });
});
