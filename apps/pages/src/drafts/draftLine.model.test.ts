import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { makeRunner } from "../root/runner";
import { draftQueue, handOverRuns } from "./draftQueue";

// The draft line against a host that files each save under the draft it has
// attached when it runs the save, with the page's requests run and answered
// in whatever order fast-check's scheduler picks. Every word in a draft is a
// token whose owner is the draft it was typed or composed for.

type SaveHow = "ok" | "fails" | "stalls" | "lost";
type Command =
  | { k: "type" }
  | { k: "leave" }
  | { k: "rewrite" }
  | { k: "select"; clip: string; stalls: boolean }
  | { k: "upload" }
  | { k: "account" }
  | { k: "out" }
  | { k: "in" }
  // The next save fails, or never answers (done at once, or never done).
  | { k: "nextSave"; how: SaveHow }
  // The host runs or answers up to n of the requests on their way.
  | { k: "steps"; n: number }
  // Ten seconds pass on the page's clock.
  | { k: "tick" };

const commandArb: fc.Arbitrary<Command> = fc.oneof(
  { weight: 4, arbitrary: fc.constant({ k: "type" } as const) },
  { weight: 3, arbitrary: fc.constant({ k: "leave" } as const) },
  { weight: 2, arbitrary: fc.constant({ k: "rewrite" } as const) },
  {
    weight: 3,
    arbitrary: fc.record({
      k: fc.constant("select" as const),
      clip: fc.constantFrom("a", "b", "c"),
      stalls: fc.boolean(),
    }),
  },
  { weight: 1, arbitrary: fc.constant({ k: "upload" } as const) },
  { weight: 1, arbitrary: fc.constant({ k: "account" } as const) },
  { weight: 1, arbitrary: fc.constant({ k: "out" } as const) },
  { weight: 1, arbitrary: fc.constant({ k: "in" } as const) },
  {
    weight: 2,
    arbitrary: fc.record({
      k: fc.constant("nextSave" as const),
      how: fc.constantFrom<SaveHow>("fails", "fails", "fails", "stalls", "lost"),
    }),
  },
  { weight: 8, arbitrary: fc.record({ k: fc.constant("steps" as const), n: fc.nat(2) }) },
  { weight: 2, arbitrary: fc.constant({ k: "tick" } as const) },
);

const never = <T>() => new Promise<T>(() => {});
const turn = () => new Promise((done) => setTimeout(done, 0));

async function runModel(s: fc.Scheduler, commands: Command[]): Promise<string[]> {
  const faults: string[] = [];
  const host = {
    attached: "a",
    drafts: new Map([
      ["a", "a0"],
      ["b", "b0"],
      ["c", "c0"],
    ]),
    signedIn: true,
  };
  const owner = new Map([
    ["a0", "a"],
    ["b0", "b"],
    ["c0", "c"],
  ]);
  let tokens = 0;
  let uploads = 0;
  let saveHow: SaveHow = "ok";

  function write(body: string, why: string) {
    for (const token of body.split(" ").filter(Boolean))
      if (owner.get(token) !== host.attached)
        faults.push(`${why} put ${token} (for ${owner.get(token)}) into draft ${host.attached}`);
    host.drafts.set(host.attached, body);
  }
  const signedIn = () => {
    if (!host.signedIn) throw new Error("not signed in");
  };

  // A request: the host does `work` when the scheduler runs it and answers
  // when it lets the answer go; "stalls" works at once and never answers.
  function request<T>(label: string, work: () => T, how: SaveHow = "ok"): Promise<T> {
    if (how === "lost") return never();
    if (how === "stalls") {
      try {
        work();
      } catch {
        // never answered all the same
      }
      return never();
    }
    return s.schedule(Promise.resolve(), `${label} runs`).then(() => {
      let answer: () => T;
      try {
        const made = work();
        answer = () => made;
      } catch (failure) {
        answer = () => {
          throw failure;
        };
      }
      return s.schedule(Promise.resolve(), `${label} answers`).then(answer);
    });
  }

  // The page: the root's box, runner and hand-overs as the App wires them.
  let failures = 0;
  let pageIn = true;
  let shut: string | null = null;
  const timers: (() => void)[] = [];
  const queue = draftQueue({
    send: (body) => {
      const how = saveHow;
      saveHow = "ok";
      return request(
        "save",
        () => {
          signedIn();
          if (how === "fails") throw new Error("disk full");
          write(body, "a save");
        },
        how === "fails" ? "ok" : how,
      );
    },
    report: (error) => {
      if (error !== null) failures += 1;
    },
    show: () => {},
    shut: (why) => (shut = why),
    wait: () => new Promise<void>((done) => timers.push(done)),
  });
  let boots = 0;
  const reload = async (since?: ReturnType<typeof queue.mark>) => {
    const sent = queue.mark();
    const mine = ++boots;
    const boot = await request("bootstrap", () => {
      signedIn();
      return {
        clip: host.attached,
        key: `u1 ${host.attached}`,
        text: host.drafts.get(host.attached) ?? "",
      };
    });
    if (mine !== boots) return;
    // A load whose key names another draft moves the box with it.
    if (following(() => queue.loaded(boot.key, boot.text, sent, since))) boxDraft = boot.clip;
  };
  const runner = makeRunner({
    setBusy: () => {},
    setError: (error) => {
      if (error !== null && pageIn) failures += 1;
    },
    mark: queue.mark,
    reload,
  });
  const run = handOverRuns(runner, queue);
  let boxDraft = "a";
  // The first bootstrap: member u1 on clip a.
  queue.loaded("u1 a", "a0", queue.mark());

  // The hand-overs: pressed at which tick, left, answered, given up or done.
  interface Hand {
    tick: number;
    left: boolean;
    answered: boolean;
    done: boolean;
  }
  const hands: Hand[] = [];
  let ticks = 0;
  function handOver(label: string, action: () => Promise<unknown>) {
    const hand: Hand = { tick: ticks, left: false, answered: false, done: false };
    hands.push(hand);
    void run(label, async () => {
      hand.left = true;
      try {
        return await action();
      } finally {
        hand.answered = true;
      }
    }).then(() => (hand.done = true));
  }

  // The words typed into the open box: for which draft, and whether the
  // member then left the box while it stood open.
  const typed: { token: string; draft: string; left: boolean; failures: number }[] = [];
  const following = (work: () => void) => {
    const before = queue.mark().draft;
    work();
    return queue.mark().draft !== before;
  };

  async function settleDown() {
    for (let rounds = 0; rounds < 1000; rounds += 1) {
      await turn();
      if (s.count() === 0) return;
      await s.waitOne();
    }
  }

  function checkShut(when: string) {
    if (shut === null) return;
    const waiting = hands.some((hand) => !hand.left && !hand.done);
    const newest = hands.filter((hand) => hand.left).at(-1);
    if (!waiting && (newest === undefined || newest.answered))
      faults.push(`the box is shut (${shut}) with no hand-over on its way, ${when}`);
  }

  for (const command of commands) {
    switch (command.k) {
      case "type": {
        if (!pageIn) break;
        const token = `t${++tokens}`;
        const before = queue.text();
        queue.typed(`${before} ${token}`);
        if (queue.text() !== before) {
          owner.set(token, boxDraft);
          typed.push({ token, draft: boxDraft, left: false, failures });
        }
        break;
      }
      case "leave":
        if (!pageIn) break;
        if (shut === null) for (const word of typed) word.left = true;
        void queue.left();
        break;
      case "rewrite":
        if (!pageIn) break;
        void run("revised", async () => {
          await queue.settle();
          const sent = queue.mark();
          const text = await request("revise", () => {
            signedIn();
            const token = `c${++tokens}`;
            owner.set(token, host.attached);
            const body = `${host.drafts.get(host.attached)} ${token}`;
            write(body, "a rewrite");
            return body;
          });
          queue.take(text, sent);
        });
        break;
      case "select":
      case "upload": {
        if (!pageIn) break;
        const clip = command.k === "select" ? command.clip : `u${++uploads}`;
        const stalls = command.k === "select" && command.stalls ? "stalls" : "ok";
        handOver(command.k, async () => {
          const at = queue.mark();
          const text = await request(
            command.k,
            () => {
              signedIn();
              if (!host.drafts.has(clip)) {
                host.drafts.set(clip, `${clip}0`);
                owner.set(`${clip}0`, clip);
              }
              host.attached = clip;
              return host.drafts.get(clip) ?? "";
            },
            stalls,
          );
          if (following(() => queue.attach(text, at))) boxDraft = clip;
        });
        break;
      }
      case "account":
        if (!pageIn) break;
        // One draft per clip, whatever the posting account (as the host double keeps them).
        handOver("account", () => request("account", signedIn));
        break;
      case "out":
        if (!pageIn) break;
        handOver("out", async () => {
          const at = queue.mark();
          const unsure = !queue.saved();
          await request("logout", () => void (host.signedIn = false));
          queue.attach("", at);
          if (unsure) failures += 1;
          pageIn = false;
        });
        break;
      case "in":
        if (pageIn || host.signedIn || hands.some((hand) => !hand.done)) break;
        // The desk shows once the sign-in's load has landed.
        host.signedIn = true;
        void reload().then(() => {
          pageIn = true;
          boxDraft = host.attached;
        });
        break;
      case "nextSave":
        saveHow = command.how;
        break;
      case "steps":
        for (let i = 0; i < command.n && s.count() > 0; i += 1) {
          await turn();
          if (s.count() > 0) await s.waitOne();
        }
        await turn();
        break;
      case "tick": {
        ticks += 1;
        for (const fire of timers.splice(0)) fire();
        // Past the bound nothing waits on the host: each hand-over has left or been given up.
        for (let i = 0; i < 5; i += 1) await turn();
        for (const hand of hands)
          if (hand.tick < ticks && !hand.left && !hand.done)
            faults.push("a hand-over waited past the bound");
        break;
      }
    }
    checkShut(`after ${command.k}`);
  }

  // The end: every answer the host will give, and the bound, twice over.
  for (let round = 0; round < 2; round += 1) {
    ticks += 1;
    for (const fire of timers.splice(0)) fire();
    await settleDown();
  }
  for (const hand of hands)
    if (!hand.left && !hand.done) faults.push("a hand-over waited past the bound");
  checkShut("at the end");
  for (const word of typed) {
    // A save that never answers holds back every later one, and says so.
    if (!word.left || failures > word.failures) continue;
    if (!(host.drafts.get(word.draft) ?? "").split(" ").includes(word.token))
      faults.push(`${word.token}, typed for ${word.draft} and left, never reached it`);
  }
  return faults;
}

// A failing run prints its seed and path: DRAFT_LINE_SEED=<seed> DRAFT_LINE_PATH=<path> replays it.
const replay = process.env.DRAFT_LINE_SEED
  ? { seed: Number(process.env.DRAFT_LINE_SEED), path: process.env.DRAFT_LINE_PATH }
  : {};

describe("the draft line", () => {
  it("keeps every draft's text its own, in every order the host picks", async () => {
    await fc.assert(
      fc.asyncProperty(fc.scheduler(), fc.array(commandArb, { maxLength: 30 }), async (s, cmds) => {
        const faults = await runModel(s, cmds);
        expect(faults, `${s.report()}`).toEqual([]);
      }),
      { numRuns: 600, ...replay },
    );
  });
});
