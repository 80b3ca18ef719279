import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CLIP_REQUESTS,
  CLIP_UNKNOWN,
  HAND_OVER_BOUND,
  createClipGate,
  refused,
  type ClipRequest,
} from "./clipGate";
import { api, clipGate } from "./operations";
import { later } from "../shared/later";

const SELECT = {
  why: "The box waits for the selected clip's draft.",
  not: "the clip was not changed",
};
const OUT = {
  why: "The box waits while you sign out.",
  not: "you were not signed out",
  anyway: true,
};
const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("the clip line", () => {
  it("lets many clip requests go at once, and a hand-over leave once none is on its way", async () => {
    const gate = createClipGate();
    const grammar = later();
    const chat = later();
    const log: string[] = [];
    void gate.share("grammar", () => grammar.promise);
    void gate.share("chat", () => chat.promise);
    const handed = gate.alone(SELECT, async (answered) => {
      log.push("select leaves");
      answered();
    });
    await flush();
    expect(gate.shut()).toBe(SELECT.why);
    grammar.resolve(undefined);
    await flush();
    expect(log).toEqual([]);
    chat.resolve(undefined);
    await expect(handed).resolves.toBeNull();
    expect(log).toEqual(["select leaves"]);
    expect([gate.shut(), gate.hands()]).toEqual([null, 1]);
  });

  it("refuses clip requests from the moment a hand-over waits until its answer", async () => {
    const gate = createClipGate();
    const copy = later();
    const answer = later();
    void gate.share("copy", () => copy.promise);
    const handed = gate.alone(SELECT, async (answered) => {
      await answer.promise;
      answered();
    });
    const tried = async () => {
      const ran = vi.fn(async () => {});
      const refusal = await gate.share("grammar", ran).catch((failure: unknown) => failure);
      return { ran: ran.mock.calls.length, refused: refused(refusal) };
    };
    expect(await tried()).toEqual({ ran: 0, refused: true });
    copy.resolve(undefined);
    await flush();
    expect(await tried()).toEqual({ ran: 0, refused: true });
    answer.resolve(undefined);
    await handed;
    expect(await tried()).toEqual({ ran: 1, refused: false });
  });

  it("still lets the box's saves and an action's own request go while a hand-over waits", async () => {
    const gate = createClipGate();
    const settle = later();
    const sent: ClipRequest[] = [];
    // "Send to X", pressed before the selection: its save lands, then its post goes.
    void gate.share("copy", async () => {
      await settle.promise;
      await gate.share("saveComposer", async () => void sent.push("saveComposer"));
      await gate.share("copy", async () => void sent.push("copy"));
    });
    const handed = gate.alone(SELECT, async (answered) => answered());
    await flush();
    await expect(gate.share("chat", async () => {})).rejects.toThrow(SELECT.why);
    settle.resolve(undefined);
    await expect(handed).resolves.toBeNull();
    expect(sent).toEqual(["saveComposer", "copy"]);
  });

  it("aborts a poll's pass on its way instead of waiting for it", async () => {
    const gate = createClipGate();
    const poll = new AbortController();
    let seen: AbortSignal | undefined;
    const pass = gate.share(
      "tape",
      (signal) => {
        seen = signal;
        return new Promise((_, no) => signal?.addEventListener("abort", () => no(signal.reason)));
      },
      poll.signal,
    );
    const handed = gate.alone(SELECT, async (answered) => answered());
    await expect(pass).rejects.toSatisfy(refused);
    await expect(handed).resolves.toBeNull();
    expect(seen?.aborted).toBe(true);
    expect(poll.signal.aborted).toBe(false);
  });

  it.each<[string, ClipRequest[], string]>([
    ["the agent", ["chat"], "The agent is still working on this draft; the clip was not changed."],
    ["a save", ["saveComposer"], "The draft is still being saved; the clip was not changed."],
    [
      "a post and a rename",
      ["copy", "labelSpeaker"],
      "Send to X is still on its way and a speaker of this clip's tape is still being renamed; the clip was not changed.",
    ],
  ])(
    "gives a hand-over up past the bound while %s still runs, saying so",
    async (_, running, why) => {
      const gate = createClipGate();
      for (const what of running) void gate.share(what, () => new Promise(() => {}));
      const work = vi.fn(async () => {});
      const handed = gate.alone(SELECT, work);
      await vi.advanceTimersByTimeAsync(HAND_OVER_BOUND);
      await expect(handed).resolves.toBe(why);
      expect(work).not.toHaveBeenCalled();
      expect(gate.shut()).toBeNull();
    },
  );

  it.each([
    [
      "fails",
      () => Promise.reject(new Error("disk full")),
      "The draft could not be saved (disk full); the clip was not changed.",
    ],
    [
      "is late",
      () => new Promise<void>(() => {}),
      "The draft is still being saved; the clip was not changed.",
    ],
  ])("gives a hand-over up when the box's save before it %s", async (_, save, why) => {
    const gate = createClipGate();
    const handed = gate.alone(SELECT, async () => {}, save);
    await vi.advanceTimersByTimeAsync(HAND_OVER_BOUND);
    await expect(handed).resolves.toBe(why);
  });

  it("lets sign-out go on past the bound whatever still runs", async () => {
    const gate = createClipGate();
    void gate.share("chat", () => new Promise(() => {}));
    const work = vi.fn(async (answered: () => void) => answered());
    const handed = gate.alone(OUT, work, () => Promise.reject(new Error("disk full")));
    await vi.advanceTimersByTimeAsync(HAND_OVER_BOUND);
    await expect(handed).resolves.toBeNull();
    expect(work).toHaveBeenCalledOnce();
  });

  it("lets the next hand-over leave past the bound behind one that never answers", async () => {
    const gate = createClipGate();
    void gate.alone(SELECT, () => new Promise(() => {}));
    const next = vi.fn(async (answered: () => void) => answered());
    const handed = gate.alone(SELECT, next);
    await flush();
    expect(next).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(HAND_OVER_BOUND);
    await expect(handed).resolves.toBeNull();
    // The older one no longer shuts the line once the newer has answered.
    expect(gate.shut()).toBeNull();
  });
});

describe("a hand-over whose answer is lost", () => {
  it.each<[string, unknown, boolean]>([
    ["no answer at all", new TypeError("Failed to fetch"), true],
    ["an answer cut off", new TypeError("network error"), true],
    ["a refusal of the host", new Error("unknown clip"), false],
  ])("%s leaves the clip unknown: %s", async (_, failure, unknown) => {
    const gate = createClipGate();
    await expect(gate.over(true, () => Promise.reject(failure))).rejects.toBe(failure);
    expect(gate.shut()).toBe(unknown ? CLIP_UNKNOWN : null);
  });

  it("keeps clip requests back until a bootstrap asked after the loss names the clip", async () => {
    const gate = createClipGate();
    const early = gate.asks();
    await gate.over(true, () => Promise.reject(new TypeError("Failed to fetch"))).catch(() => {});
    await expect(gate.share("saveComposer", async () => {})).rejects.toThrow(CLIP_UNKNOWN);
    expect(early()).toBe(false);
    const after = gate.asks();
    expect(gate.shut()).toBe(CLIP_UNKNOWN);
    expect(after()).toBe(true);
    expect(gate.shut()).toBeNull();
    await expect(gate.share("saveComposer", async () => "sent")).resolves.toBe("sent");
  });

  it("is named by the next selection's answer", async () => {
    const gate = createClipGate();
    await gate.over(true, () => Promise.reject(new TypeError("Failed to fetch"))).catch(() => {});
    await gate.over(false, async () => {});
    expect(gate.shut()).toBe(CLIP_UNKNOWN);
    await gate.over(true, async () => {});
    expect(gate.shut()).toBeNull();
  });
});

describe("the API table", () => {
  it("sends every clip request through the page's one line, and nothing else", async () => {
    const fetch = vi.fn(async () => new Response("{}", { status: 200 }));
    vi.stubGlobal("fetch", fetch);
    const gated: string[] = [];
    const share = vi.spyOn(clipGate, "share");
    try {
      for (const key of Object.keys(api) as (keyof typeof api)[]) {
        share.mockClear();
        if (key === "downloadUrl" || key === "uploadClip") continue;
        await (api[key] as (...args: unknown[]) => Promise<unknown>)("x", "y").catch(() => {});
        if (share.mock.calls.length > 0) gated.push(key);
      }
    } finally {
      share.mockRestore();
      vi.unstubAllGlobals();
    }
    expect(gated.sort()).toEqual([...CLIP_REQUESTS].sort());
  });
});
