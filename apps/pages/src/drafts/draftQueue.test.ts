import { describe, expect, it } from "vitest";
import type { Bootstrap } from "../api";
import { createClipGate, type HandOverHow } from "../client/clipGate";
import { handOverRuns } from "../root/handOvers";
import { SAVE_LATE, draftKey, draftQueue as queueOn, type DraftQueueHooks } from "./draftQueue";

// The box on a clip line of its own; `handOver` runs a hand-over through the
// line, the box's unsaved text saved first, as the root's runner does.
function draftQueue(
  hooks: Omit<DraftQueueHooks, "gate"> & { shut?: (why: string | null) => void },
) {
  const gate = createClipGate({ wait: hooks.wait });
  const { shut } = hooks;
  if (shut) {
    let said: string | null = null;
    gate.subscribe(() => {
      if (gate.shut() !== said) shut((said = gate.shut()));
    });
  }
  const queue = queueOn({ ...hooks, gate });
  const handOver = (how: HandOverHow, work: (answered: () => void) => Promise<unknown>) =>
    gate.alone(how, work, queue.prepare);
  return Object.assign(queue, { gate, handOver });
}

// A host whose answers to the saves the test gives one by one, and the box as drawn.
function host() {
  const sent: string[] = [];
  const answers: { ok: () => void; fail: (text: string) => void }[] = [];
  const reports: (string | null)[] = [];
  const shown: string[] = [];
  const queue = draftQueue({
    send: (body) =>
      new Promise<void>((ok, no) => {
        sent.push(body);
        answers.push({ ok, fail: (text) => no(new Error(text)) });
      }),
    report: (error) => reports.push(error),
    show: (text) => shown.push(text),
  });
  const flush = () => new Promise((done) => setTimeout(done, 0));
  const answer = async (how: "ok" | string) => {
    const next = answers.shift()!;
    if (how === "ok") next.ok();
    else next.fail(how);
    await flush();
  };
  // A first bootstrap: member u1 on clip a.
  const load = (text: string, key = "u1 a") => queue.loaded(key, text, queue.mark());
  return { queue, sent, reports, shown, answer, flush, load };
}

describe("draft saves", () => {
  it("never overlap: while one is on its way only the latest newer text waits", async () => {
    const { queue, sent, answer, flush } = host();
    queue.typed("a");
    const first = queue.store();
    queue.typed("ab");
    const second = queue.store();
    queue.typed("abc");
    const third = queue.store();
    await flush();
    expect(sent).toEqual(["a"]);
    await answer("ok");
    await first;
    expect(sent).toEqual(["a", "abc"]);
    await answer("ok");
    await expect(Promise.all([second, third])).resolves.toEqual([undefined, undefined]);
    expect(sent).toEqual(["a", "abc"]);
  });

  it("says so when a save is not answered within the bound; the text behind it goes once it is", async () => {
    const bound: (() => void)[] = [];
    const sent: string[] = [];
    const reports: (string | null)[] = [];
    let answer = () => {};
    const queue = draftQueue({
      send: (body) =>
        new Promise<void>((ok) => {
          sent.push(body);
          answer = ok;
        }),
      report: (error) => reports.push(error),
      show: () => {},
      wait: () => new Promise<void>((done) => bound.push(done)),
    });
    const flush = () => new Promise((done) => setTimeout(done, 0));
    queue.typed("first");
    const first = queue.store();
    await flush();
    expect(reports).toEqual([]);
    for (const done of bound.splice(0)) done();
    await flush();
    expect(reports).toEqual([SAVE_LATE]);
    // Text left behind the late save says so too, and is kept.
    queue.typed("first, more");
    const more = queue.store();
    expect(reports).toEqual([SAVE_LATE, SAVE_LATE]);
    expect(queue.text()).toBe("first, more");
    answer();
    await first;
    await flush();
    expect(sent).toEqual(["first", "first, more"]);
    expect(reports.at(-1)).toBeNull();
    answer();
    await more;
  });

  it("holds a text whose save failed until a save succeeds", async () => {
    const { queue, reports, answer, flush } = host();
    queue.typed("keep me");
    const failed = queue.store().catch((f: Error) => f.message);
    await flush();
    await answer("the draft is locked");
    expect(await failed).toBe("the draft is locked");
    expect(queue.held()).toBe("keep me");
    expect(reports).toEqual(["the draft is locked"]);
    const again = queue.store();
    await flush();
    await answer("ok");
    await again;
    expect(queue.held()).toBeNull();
    expect(reports).toEqual(["the draft is locked", null]);
  });

  it("lets a held text go when the member types over it", async () => {
    const { queue, reports, answer, flush } = host();
    queue.typed("old");
    const failed = queue.store().catch(() => {});
    await flush();
    await answer("Internal Server Error");
    await failed;
    queue.typed("older");
    expect(queue.held()).toBeNull();
    expect(reports).toEqual(["Internal Server Error", null]);
  });

  it("holds nothing, but says so, when the member typed while the failed save was on its way", async () => {
    const { queue, reports, answer, flush } = host();
    queue.typed("old");
    const failed = queue.store().catch(() => {});
    await flush();
    queue.typed("old and new");
    await answer("Internal Server Error");
    await failed;
    expect(queue.held()).toBeNull();
    expect(reports).toEqual(["Internal Server Error"]);
  });

  it("settles by waiting for the save on its way, or by saving an edited draft", async () => {
    const { queue, sent, answer, flush } = host();
    await queue.settle();
    expect(sent).toEqual([]);
    queue.typed("edited");
    const settled = queue.settle();
    await flush();
    expect(sent).toEqual(["edited"]);
    await answer("ok");
    await settled;
    queue.typed("blurred");
    const onItsWay = queue.store();
    const waiting = queue.settle().catch((f: Error) => f.message);
    await flush();
    await answer("locked");
    await onItsWay.catch(() => {});
    expect(await waiting).toBe("locked");
    expect(sent).toEqual(["edited", "blurred"]);
  });
});

describe("an answer's draft text", () => {
  it("replaces the box when nothing was typed or saved since its request left", () => {
    const { queue, shown, load } = host();
    load("host draft");
    const sent = queue.mark();
    expect(queue.take("revised", sent)).toBe(true);
    expect(queue.text()).toBe("revised");
    expect(shown.at(-1)).toBe("revised");
  });

  it("leaves text typed since its request left in the box, and saves it", async () => {
    const { queue, sent, flush, load } = host();
    load("host draft");
    const at = queue.mark();
    queue.typed("host draft and more");
    expect(queue.take("revised", at)).toBe(false);
    await flush();
    expect(queue.text()).toBe("host draft and more");
    expect(sent).toEqual(["host draft and more"]);
  });

  it.each([
    ["a save was on its way as it left", "before"],
    ["a save left after it", "after"],
  ])("leaves the box alone when %s", async (_name, when) => {
    const { queue, answer, flush, load } = host();
    load("host draft");
    queue.typed("newer");
    if (when === "before") void queue.store();
    const at = queue.mark();
    if (when === "after") void queue.store();
    await flush();
    await answer("ok");
    expect(queue.take("older, from the host", at)).toBe(false);
    expect(queue.text()).toBe("newer");
  });

  it("leaves a held text in the box", async () => {
    const { queue, answer, flush, load } = host();
    load("host draft");
    queue.typed("not saved");
    void queue.store().catch(() => {});
    await flush();
    await answer("disk full");
    expect(queue.take("host draft", queue.mark())).toBe(false);
    expect(queue.text()).toBe("not saved");
  });

  it("is dropped once another draft is attached", () => {
    const { queue, load } = host();
    load("clip a");
    const at = queue.mark();
    queue.attach("clip b", queue.mark());
    expect(queue.take("agent's rewrite of a", at)).toBe(false);
    expect(queue.text()).toBe("clip b");
  });
});

describe("another member's or another clip's draft", () => {
  it.each([
    ["another member signs in", "u2 a"],
    ["the host attached another clip", "u1 b"],
  ])("replaces a held text when %s, and the held text is never saved", async (_name, key) => {
    const { queue, sent, reports, answer, flush, load } = host();
    load("host draft");
    queue.typed("unsent");
    void queue.store().catch(() => {});
    await flush();
    await answer("disk full");
    load("their draft", key);
    expect(queue.text()).toBe("their draft");
    expect(queue.held()).toBeNull();
    expect(reports.at(-1)).toBeNull();
    await queue.settle();
    expect(sent).toEqual(["unsent"]);
  });

  it("keeps a held text through a reload of the same member's same draft", async () => {
    const { queue, answer, flush, load } = host();
    load("host draft");
    queue.typed("unsent");
    void queue.store().catch(() => {});
    await flush();
    await answer("disk full");
    load("host draft");
    expect(queue.text()).toBe("unsent");
    expect(queue.held()).toBe("unsent");
  });

  it("drops a save still waiting when another clip is attached, and never sends it", async () => {
    const { queue, sent, answer, flush, load } = host();
    load("a");
    queue.typed("a1");
    void queue.store();
    queue.typed("a2");
    const waiting = queue.store().catch((f: Error) => f.message);
    queue.attach("b", queue.mark());
    expect(await waiting).toMatch(/another draft/);
    await answer("ok");
    await flush();
    expect(sent).toEqual(["a1"]);
    expect(queue.text()).toBe("b");
  });

  it("ignores the outcome of a save made for the draft before", async () => {
    const { queue, reports, answer, flush, load } = host();
    load("a");
    queue.typed("a1");
    void queue.store().catch(() => {});
    await flush();
    queue.attach("b", queue.mark());
    await answer("the draft moved");
    expect(queue.held()).toBeNull();
    expect(reports.filter((report) => report !== null)).toEqual([]);
    expect(queue.text()).toBe("b");
  });

  it("after an attach the next load names the draft, and typing since the attach stands", async () => {
    const { queue, sent, flush, load } = host();
    load("a");
    const actionBegan = queue.mark();
    queue.typed("typed for a");
    queue.attach("b from the answer", queue.mark());
    const reload = queue.mark();
    queue.loaded("u1 b", "b from the host", reload, actionBegan);
    expect(queue.text()).toBe("b from the host");
    const next = queue.mark();
    queue.typed("typed for b");
    queue.loaded("u1 b", "b again", queue.mark(), next);
    await flush();
    expect(queue.text()).toBe("typed for b");
    expect(sent).toEqual(["typed for b"]);
  });

  it("takes nothing from a load asked for before another clip was attached", () => {
    const { queue, load } = host();
    load("a");
    const asked = queue.mark();
    queue.attach("b", queue.mark());
    queue.loaded("u1 a", "a, late", asked);
    expect(queue.text()).toBe("b");
    queue.loaded("u1 b", "b from the host", queue.mark());
    expect(queue.text()).toBe("b from the host");
  });
});

describe("leaving the box", () => {
  it.each([
    ["nothing was typed", [], []],
    ["a word was typed and undone", ["host draft!", "host draft"], []],
    ["the text changed", ["host draft!"], ["host draft!"]],
  ])("when %s, saves only a text the host does not have", async (_name, edits, saves) => {
    const { queue, sent, flush, load } = host();
    load("host draft");
    for (const text of edits) queue.typed(text);
    void queue.left();
    await flush();
    expect(sent).toEqual(saves);
  });

  it("saves again a text whose save failed, also when typed away and back to it", async () => {
    const { queue, sent, answer, flush, load } = host();
    load("host draft");
    queue.typed("lost once");
    void queue.left();
    await flush();
    queue.typed("lost once, or not");
    await answer("disk full");
    expect(queue.held()).toBeNull();
    queue.typed("lost once");
    void queue.left();
    await flush();
    expect(sent).toEqual(["lost once", "lost once"]);
  });

  it("never fails, and holds the failed text", async () => {
    const { queue, answer, flush, load } = host();
    load("host draft");
    queue.typed("unsent");
    const left = queue.left();
    await flush();
    await answer("disk full");
    await expect(left).resolves.toBeUndefined();
    expect(queue.held()).toBe("unsent");
  });
});

describe("an answer after a visit to the box", () => {
  it("fills the box when a word was typed and undone, and the reload after it too", async () => {
    const { queue, sent, flush, load } = host();
    load("host draft");
    const actionBegan = queue.mark();
    const asked = queue.mark();
    queue.typed("host draft, and");
    queue.typed("host draft");
    void queue.left();
    expect(queue.take("revised", asked)).toBe(true);
    queue.loaded("u1 a", "revised by the host", queue.mark(), actionBegan);
    await flush();
    expect(queue.text()).toBe("revised by the host");
    expect(sent).toEqual([]);
  });

  it("saves the member's text again when the host's answer came after it", async () => {
    const { queue, sent, answer, flush, load } = host();
    load("host draft");
    const asked = queue.mark();
    queue.typed("typed meanwhile");
    void queue.left();
    await flush();
    await answer("ok");
    expect(queue.take("revised", asked)).toBe(false);
    await flush();
    expect(queue.text()).toBe("typed meanwhile");
    expect(sent).toEqual(["typed meanwhile", "typed meanwhile"]);
  });

  it("leaves unsaved text typed before the request left in the box, and saves it", async () => {
    const { queue, sent, flush, load } = host();
    load("host draft");
    queue.typed("typed, not yet saved");
    expect(queue.take("revised", queue.mark())).toBe(false);
    await flush();
    expect(queue.text()).toBe("typed, not yet saved");
    expect(sent).toEqual(["typed, not yet saved"]);
  });
});

describe("a hand-over", () => {
  it("shuts the box to the member while it runs, and says why", async () => {
    const shut: (string | null)[] = [];
    const sent: string[] = [];
    const queue = draftQueue({
      send: async (body) => void sent.push(body),
      report: () => {},
      show: () => {},
      shut: (why) => shut.push(why),
    });
    queue.loaded("u1 a", "a", queue.mark());
    let answer!: () => void;
    const moved = queue.handOver({ why: "why", not: "nothing" }, async (answered) => {
      queue.typed("typed");
      await queue.used("a composed draft");
      await queue.left();
      await new Promise<void>((done) => (answer = done));
      answered();
    });
    await new Promise((done) => setTimeout(done, 0));
    expect(queue.text()).toBe("a");
    expect(sent).toEqual([]);
    answer();
    await expect(moved).resolves.toBeNull();
    expect(shut).toEqual(["why", null]);
    queue.typed("typed after");
    expect(queue.text()).toBe("typed after");
  });

  it("opens the box again when its work fails", async () => {
    const { queue, load } = host();
    load("a");
    await expect(
      queue.handOver({ why: "why", not: "nothing" }, () => Promise.reject(new Error("gone"))),
    ).rejects.toThrow("gone");
    queue.typed("typed");
    expect(queue.text()).toBe("typed");
  });
});

describe("hand-overs one at a time", () => {
  // A box whose bound the test passes by hand, and a selection whose answer it gives.
  function line() {
    const bound: (() => void)[] = [];
    const queue = draftQueue({
      send: async () => {},
      report: () => {},
      show: () => {},
      wait: () => new Promise<void>((done) => bound.push(done)),
    });
    queue.loaded("u1 a", "a", queue.mark());
    const select = () => {
      let answer!: (text: string) => void;
      const handed = queue.handOver({ why: "why", not: "nothing" }, async (answered) => {
        const at = queue.mark();
        const text = await new Promise<string>((done) => (answer = done));
        queue.attach(text, at);
        answered();
      });
      return { handed, answer: (text: string) => answer(text) };
    };
    const passBound = async () => {
      for (const done of bound.splice(0)) done();
      await new Promise((done) => setTimeout(done, 0));
    };
    return { queue, select, passBound };
  }

  it("waits for the one on its way to answer", async () => {
    const { queue, select } = line();
    const b = select();
    await new Promise((done) => setTimeout(done, 0));
    const c = select();
    await new Promise((done) => setTimeout(done, 0));
    b.answer("b");
    await b.handed;
    expect(queue.text()).toBe("b");
    await new Promise((done) => setTimeout(done, 0));
    c.answer("c");
    await c.handed;
    expect(queue.text()).toBe("c");
    queue.typed("c, typed");
    expect(queue.text()).toBe("c, typed");
  });

  it("leaves past the bound; the older one's late answer then fills nothing and shuts nothing", async () => {
    const { queue, select, passBound } = line();
    const b = select();
    await new Promise((done) => setTimeout(done, 0));
    const c = select();
    await passBound();
    c.answer("c");
    await c.handed;
    expect(queue.text()).toBe("c");
    b.answer("b, late");
    await b.handed;
    expect(queue.text()).toBe("c");
    queue.typed("c, typed");
    expect(queue.text()).toBe("c, typed");
  });

  it("an answer of a request that left before a hand-over fills and saves nothing", async () => {
    const sent: string[] = [];
    const queue = draftQueue({
      send: async (body) => void sent.push(body),
      report: () => {},
      show: () => {},
    });
    queue.loaded("u1 a", "a", queue.mark());
    const before = queue.mark();
    let answer!: () => void;
    const handed = queue.handOver({ why: "why", not: "nothing" }, async (answered) => {
      await new Promise<void>((done) => (answer = done));
      answered();
    });
    await new Promise((done) => setTimeout(done, 0));
    expect(queue.take("a, rewritten", before)).toBe(false);
    queue.loaded("u1 a", "a, reloaded", queue.mark(), before);
    answer();
    await handed;
    expect(queue.take("a, rewritten", before)).toBe(false);
    expect(queue.text()).toBe("a");
    expect(sent).toEqual([]);
  });
});

// A runner that logs what runs, a box whose save the row decides.
function runs(saveFails: boolean) {
  const log: string[] = [];
  const queue = draftQueue({
    send: async (body) => {
      log.push(`save ${body}`);
      if (saveFails) throw new Error("disk full");
    },
    report: () => {},
    show: () => {},
    shut: (why) => log.push(why === null ? "open" : "shut"),
  });
  queue.loaded("u1 a", "a", queue.mark());
  const run = handOverRuns(
    async (label, action) => {
      log.push(`run ${label}`);
      await action().catch(() => log.push("error"));
    },
    { gate: queue.gate, prepare: queue.prepare, reload: async () => {} },
  );
  return { log, queue, run };
}

describe("the runner's hand-overs", () => {
  it.each([
    ["select", "lands", ["shut", "save edited", "run select", "action", "open"]],
    ["upload", "lands", ["shut", "save edited", "run upload", "action", "open"]],
    ["account", "lands", ["shut", "save edited", "run account", "action", "open"]],
    ["out", "lands", ["shut", "save edited", "run out", "action", "open"]],
    ["select", "fails", ["shut", "save edited", "open", "run select", "error"]],
    ["upload", "fails", ["shut", "save edited", "open", "run upload", "error"]],
    ["account", "fails", ["shut", "save edited", "open", "run account", "error"]],
    ["out", "fails", ["shut", "save edited", "run out", "action", "open"]],
    ["sync", "lands", ["run sync", "action"]],
  ])("%s, when the save before it %s: %j", async (label, outcome, steps) => {
    const { log, queue, run } = runs(outcome === "fails");
    queue.typed("edited");
    await run(label, async () => void log.push("action"));
    expect(log).toEqual(steps);
  });

  it("sends no save before one when the host has the draft", async () => {
    const { log, run } = runs(false);
    await run("select", async () => void log.push("action"));
    expect(log).toEqual(["shut", "run select", "action", "open"]);
  });
});

describe("a bootstrap that does not say whose draft it is", () => {
  it("replaces a held text, which is never saved", async () => {
    const { queue, sent, reports, answer, flush } = host();
    queue.loaded(null, "host draft", queue.mark());
    queue.typed("unsent");
    void queue.store().catch(() => {});
    await flush();
    await answer("disk full");
    queue.loaded(null, "someone's draft", queue.mark());
    expect(queue.text()).toBe("someone's draft");
    expect(queue.held()).toBeNull();
    expect(reports.at(-1)).toBeNull();
    await queue.settle();
    expect(sent).toEqual(["unsent"]);
  });

  it.each([
    ["a text", "u1", true],
    ["a number", 0, true],
    ["empty", "", false],
    ["missing", undefined, false],
    ["an object", {}, false],
  ])("a member id that is %s names the draft (%s)", (_name, id, named) => {
    const boot = {
      user: { id },
      composer: { media_path: "a.mp4", source_path: "a.mov" },
    } as unknown as Bootstrap;
    const key = draftKey(boot);
    if (named) expect(key).toBe(JSON.stringify([id, "a.mp4", "a.mov"]));
    else expect(key).toBeNull();
  });
});

// Roads of the box that the mutation run showed untested.
describe("the box's own roads", () => {
  it("settles with the text on screen when it was typed back to the save on its way", async () => {
    const { queue, sent, answer, flush, load } = host();
    load("host draft");
    queue.typed("x");
    void queue.store();
    queue.typed("y");
    void queue.store();
    queue.typed("x");
    const settled = queue.settle();
    await flush();
    await answer("ok");
    await answer("ok");
    await settled;
    expect(sent).toEqual(["x", "x"]);
  });

  it("fills a box whose typing was saved before the request left", async () => {
    const { queue, answer, flush, load } = host();
    load("host draft");
    queue.typed("mine");
    void queue.left();
    await flush();
    await answer("ok");
    expect(queue.take("revised", queue.mark())).toBe(true);
    expect(queue.text()).toBe("revised");
  });

  it("sends no second save for a reload that the save on its way outruns", async () => {
    const { queue, sent, answer, flush, load } = host();
    load("host draft");
    const asked = queue.mark();
    queue.typed("mine");
    void queue.left();
    queue.loaded("u1 a", "host draft", asked);
    await flush();
    await answer("ok");
    expect(sent).toEqual(["mine"]);
    expect(queue.text()).toBe("mine");
  });

  it("puts a used draft into the box and saves it", async () => {
    const { queue, sent, flush, load } = host();
    load("host draft");
    void queue.used("composed");
    await flush();
    expect([queue.text(), sent]).toEqual(["composed", ["composed"]]);
  });
});
