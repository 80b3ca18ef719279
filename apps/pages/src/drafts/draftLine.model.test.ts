import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { CLIP_UNKNOWN, createClipGate } from "../client/clipGate";
import { throughGate, type OperationTable } from "../client/operations";
import { handOverRuns } from "../root/handOvers";
import { makeRunner } from "../root/runner";
import { draftActions } from "./clipActions";
import { draftQueue } from "./draftQueue";

// The clip line against a host that runs every request that names no clip on
// the clip it has selected when it runs it (a save files the draft there, a
// post posts that clip's draft, grammar and compose store their results
// there, the agent and "Use this" and "Apply" rewrite it, a speaker's new
// name changes its tape), with the page's requests run and answered in
// whatever order fast-check's scheduler picks. Every word is a token whose
// owner is the clip it was typed, composed or named for.

type SaveHow = "ok" | "fails" | "stalls" | "lost";
type Command =
  | { k: "type" }
  | { k: "leave" }
  | { k: "select"; clip: string; stalls: boolean }
  | { k: "upload" }
  | { k: "account" }
  | { k: "out" }
  | { k: "in" }
  // The next save fails, or never answers (done at once, or never done).
  | { k: "nextSave"; how: SaveHow }
  // The next hand-over's answer is lost after the host has acted on it.
  | { k: "lose" }
  | { k: "send" }
  | { k: "grammar" }
  | { k: "compose" }
  | { k: "use" }
  | { k: "useRevised" }
  | { k: "apply" }
  | { k: "agent" }
  | { k: "rename" }
  // A pass of the tape watch.
  | { k: "pass" }
  // The host runs or answers up to n of the requests on their way.
  | { k: "steps"; n: number }
  // Ten seconds pass on the page's clock.
  | { k: "tick" };

const simple = <K extends Command["k"]>(k: K, weight: number) => ({
  weight,
  arbitrary: fc.constant({ k } as Command),
});
const commandArb: fc.Arbitrary<Command> = fc.oneof(
  simple("type", 4),
  simple("leave", 3),
  {
    weight: 4,
    arbitrary: fc.record({
      k: fc.constant("select" as const),
      clip: fc.constantFrom("a", "b", "c"),
      stalls: fc.boolean(),
    }),
  },
  simple("upload", 1),
  simple("account", 1),
  simple("out", 1),
  simple("in", 1),
  {
    weight: 2,
    arbitrary: fc.record({
      k: fc.constant("nextSave" as const),
      how: fc.constantFrom<SaveHow>("fails", "fails", "fails", "stalls", "lost"),
    }),
  },
  simple("lose", 1),
  simple("send", 3),
  simple("grammar", 2),
  simple("compose", 2),
  simple("use", 3),
  simple("useRevised", 2),
  simple("apply", 2),
  simple("agent", 2),
  simple("rename", 2),
  simple("pass", 2),
  { weight: 10, arbitrary: fc.record({ k: fc.constant("steps" as const), n: fc.nat(3) }) },
  simple("tick", 2),
);

const never = <T>() => new Promise<T>(() => {});
const turn = () => new Promise((done) => setTimeout(done, 0));
const words = (text: string) => text.split(" ").filter(Boolean);

interface Extras {
  proposals: string[];
  revised: string;
  issues: string[];
  speaker: string;
}

async function runModel(s: fc.Scheduler, commands: Command[]): Promise<string[]> {
  const faults: string[] = [];
  const host = {
    attached: "a",
    drafts: new Map([
      ["a", "a0"],
      ["b", "b0"],
      ["c", "c0"],
    ]),
    extras: new Map<string, Extras>(),
    signedIn: true,
    posts: [] as { tag: number; clip: string; text: string }[],
  };
  const owner = new Map<string, string>();
  const own = (token: string, clip: string) => (owner.set(token, clip), token);
  const extrasOf = (clip: string) => {
    let extras = host.extras.get(clip);
    if (!extras) {
      // Every tape names its first speaker as the host does: "Speaker 1".
      extras = { proposals: [], revised: "", issues: [], speaker: "Speaker 1" };
      host.extras.set(clip, extras);
    }
    return extras;
  };
  for (const clip of ["a", "b", "c"]) {
    own(`${clip}0`, clip);
    extrasOf(clip);
  }
  let tokens = 0;
  let uploads = 0;
  let saveHow: SaveHow = "ok";
  let loseNext = false;

  // A hand-over the host ran after a newer one had run (one overtaken past
  // the bound): from then on the page cannot know which clip the host holds.
  let handsSent = 0;
  let handsRun = 0;
  let disordered = false;
  // Whatever the host stores for its attached clip holds only that clip's words.
  function check(text: string, what: string) {
    if (disordered) return;
    for (const token of words(text))
      if (owner.get(token) !== host.attached)
        faults.push(`${what} put ${token} (for ${owner.get(token)}) into clip ${host.attached}`);
  }
  const signedIn = () => {
    if (!host.signedIn) throw new Error("not signed in");
  };

  // The hand-overs: pressed at which tick, left, answered, given up or done.
  const hands: Hand[] = [];
  // The requests on their way, as the page sees them: sent and not yet answered.
  let clipFlying = 0;
  let ticks = 0;
  let outPressedAt = Infinity;

  // A request: the host does `work` when the scheduler runs it and answers
  // when it lets the answer go; "stalls" works at once and never answers,
  // "lost" is never done; "cut" is done and its answer never arrives whole.
  function request<T>(
    label: string,
    work: () => T,
    how: SaveHow | "cut" = "ok",
    kind: "clip" | "hand" | "none" = "clip",
    signal?: AbortSignal,
  ): Promise<T> {
    // Past the bound a hand-over leaves behind one still on its way: the host
    // may run those two in either order, and nothing the page can do tells.
    if (kind === "clip" && hands.some((h) => h.left && !h.answered && !h.overtaken && !h.stalls))
      faults.push(`${label} left while a hand-over was on its way`);
    if (kind === "hand" && clipFlying > 0 && !(label === "logout" && ticks > outPressedAt))
      faults.push(`${label} left while a clip request was on its way`);
    const count = (by: number) => {
      if (kind === "clip") clipFlying += by;
    };
    // One that is never answered is the host's at once (done, or never done).
    if (how === "lost") return never();
    if (how === "stalls") {
      try {
        work();
      } catch {
        // never answered all the same
      }
      return never();
    }
    count(1);
    let ended = false;
    const end = () => {
      if (!ended) count(-1);
      ended = true;
    };
    const answer = s.schedule(Promise.resolve(), `${label} runs`).then(() => {
      let made: () => T;
      try {
        const value = work();
        made = () => value;
      } catch (failure) {
        made = () => {
          throw failure;
        };
      }
      if (how === "cut")
        made = () => {
          throw new TypeError("Failed to fetch");
        };
      return s.schedule(Promise.resolve(), `${label} answers`).then(made);
    });
    const settled = answer.finally(end);
    if (!signal) return settled;
    // An aborted read ends at once; what the host still does with it is a read.
    return new Promise<T>((ok, no) => {
      settled.then(ok, no);
      signal.addEventListener("abort", () => (end(), no(signal.reason)), { once: true });
    });
  }

  // The host's operations, as the host double answers them.
  const inTurn = <T>(work: () => T) => {
    const mine = ++handsSent;
    return () => {
      if (mine < handsRun) disordered = true;
      handsRun = Math.max(handsRun, mine);
      return work();
    };
  };
  const hand = <T>(label: string, work: () => T) => {
    const how = loseNext ? "cut" : "ok";
    loseNext = false;
    return request(label, inTurn(work), how, "hand");
  };
  const table = {
    saveComposer: ({ body = "" }: { body?: string }) => {
      const how = saveHow;
      saveHow = "ok";
      return request(
        "save",
        () => {
          signedIn();
          if (how === "fails") throw new Error("disk full");
          check(body, "a save");
          host.drafts.set(host.attached, body);
        },
        how === "fails" ? "ok" : how,
      );
    },
    copy: (tag: number) =>
      request("copy", () => {
        signedIn();
        const text = host.drafts.get(host.attached) ?? "";
        if (text.trim() === "") throw new Error("the draft is empty");
        host.posts.push({ tag, clip: host.attached, text });
      }),
    grammar: (body: string) =>
      request("grammar", () => {
        signedIn();
        check(body, "grammar");
        const extras = extrasOf(host.attached);
        extras.revised = `${body} ${own(`r${++tokens}`, host.attached)}`;
        extras.issues = [own(`i${++tokens}`, host.attached)];
      }),
    propose: (body: string) =>
      request("propose", () => {
        signedIn();
        check(body, "compose");
        const extras = extrasOf(host.attached);
        extras.proposals = [`${body} ${own(`p${++tokens}`, host.attached)}`];
        return { proposals: extras.proposals.map((text, i) => ({ id: i, body: text })) };
      }),
    applyRevised: () =>
      request("applyRevised", () => {
        signedIn();
        const extras = extrasOf(host.attached);
        if (extras.revised === "") throw new Error("no revised text to use");
        host.drafts.set(host.attached, extras.revised);
        extras.revised = "";
        extras.issues = [];
        return { composer: { body: host.drafts.get(host.attached) } };
      }),
    applyIssue: (issue: { id: string }) =>
      request("applyIssue", () => {
        signedIn();
        const body = `${host.drafts.get(host.attached)} ${issue.id}`;
        check(body, "Apply");
        host.drafts.set(host.attached, body);
        return { composer: { body } };
      }),
    chat: (prompt: string) =>
      request("chat", () => {
        signedIn();
        const body = `${host.drafts.get(host.attached)} ${prompt}`;
        check(body, "the agent");
        host.drafts.set(host.attached, body);
        return { thread: { messages: [] }, composer: { body } };
      }),
    tape: (signal?: AbortSignal) =>
      request(
        "tape",
        () => {
          signedIn();
          return { clip: host.attached, speaker: extrasOf(host.attached).speaker };
        },
        "ok",
        "clip",
        signal,
      ),
    labelSpeaker: (from: string, to: string) =>
      request("labelSpeaker", () => {
        signedIn();
        const extras = extrasOf(host.attached);
        if (extras.speaker === from) {
          check(to, "a rename");
          extras.speaker = to;
        }
        return { cues: [] };
      }),
    selectClip: (clip: string, stalls = false) => {
      const work = () => {
        signedIn();
        if (!host.drafts.has(clip)) {
          host.drafts.set(clip, own(`${clip}0`, clip));
          extrasOf(clip);
        }
        host.attached = clip;
        return { composer: { body: host.drafts.get(clip) ?? "" } };
      };
      return stalls ? request("select", inTurn(work), "stalls", "hand") : hand("select", work);
    },
    selectAccount: () => hand("account", signedIn),
    logout: () => hand("logout", () => void (host.signedIn = false)),
  };
  // The page: the clip's line, the API table through it, and the root's box,
  // runner and hand-overs as the App wires them.
  const timers: (() => void)[] = [];
  const wait = () => new Promise<void>((done) => timers.push(done));
  const line = createClipGate({ wait });
  const api = throughGate(table as unknown as OperationTable, line);
  let failures = 0;
  let pageIn = true;
  let busy: string | null = null;
  const queue = draftQueue({
    send: (body) => api.saveComposer({ body }),
    report: (error) => {
      if (error !== null) failures += 1;
    },
    show: () => {},
    gate: line,
    wait,
  });

  // What the Desk tab shows: the last bootstrap's, and whether it is the
  // attached clip's; the proposals a compose brought; the tape's speaker.
  interface Shown extends Extras {
    clip: string;
  }
  let boot: Shown = { clip: "a", ...extrasOf("a") };
  let bootFor: number | null = null;
  let proposals: string[] = [];
  let speaker = null as { name: string; clip: string; hands: number } | null;
  let boxDraft = "a";
  const following = (work: () => void) => {
    const before = queue.mark().draft;
    work();
    return queue.mark().draft !== before;
  };

  let boots = 0;
  const reload = async (since?: ReturnType<typeof queue.mark>) => {
    const sent = queue.mark();
    const mine = ++boots;
    const fresh = line.shut() === null ? line.hands() : null;
    const names = line.asks();
    const next = await request(
      "bootstrap",
      () => {
        signedIn();
        const extras = extrasOf(host.attached);
        return {
          clip: host.attached,
          key: `u1 ${host.attached}`,
          text: host.drafts.get(host.attached) ?? "",
          ...extras,
          issues: [...extras.issues],
          proposals: [...extras.proposals],
        };
      },
      "ok",
      "none",
    );
    if (mine !== boots) return;
    boot = next;
    proposals = next.proposals;
    if (names()) {
      if (following(() => queue.named(next.key, next.text))) boxDraft = next.clip;
      bootFor = line.hands();
    } else {
      // A load whose key names another draft moves the box with it.
      if (following(() => queue.loaded(next.key, next.text, sent, since))) boxDraft = next.clip;
      bootFor = fresh === line.hands() ? fresh : null;
    }
  };
  const runner = makeRunner({
    setBusy: (label) => (busy = label),
    setError: (error) => {
      if (error !== null && pageIn) failures += 1;
    },
    mark: queue.mark,
    reload,
  });
  const run = handOverRuns(runner, { gate: line, prepare: queue.prepare, reload });
  // The first bootstrap: member u1 on clip a.
  queue.loaded("u1 a", "a0", queue.mark());
  bootFor = 0;

  const ownBoot = () => bootFor !== null && bootFor === line.hands() && line.shut() === null;
  const open = () => line.shut() === null;

  interface Hand {
    tick: number;
    left: boolean;
    answered: boolean;
    done: boolean;
    // Never answered; left past the bound by a newer one.
    stalls: boolean;
    overtaken: boolean;
  }
  function handOver(label: string, action: () => Promise<unknown>, stalls = false) {
    const hand: Hand = {
      tick: ticks,
      left: false,
      answered: false,
      done: false,
      stalls,
      overtaken: false,
    };
    hands.push(hand);
    void run(label, async () => {
      for (const older of hands) if (older.left && !older.answered) older.overtaken = true;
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
  // Each "Send to X": what the box showed for which clip, and the failures shown by then.
  const presses: { tag: number; clip: string; text: string; failures: number }[] = [];
  let talking = 0;

  async function settleDown() {
    for (let rounds = 0; rounds < 1000; rounds += 1) {
      await turn();
      if (s.count() === 0) return;
      await s.waitOne();
    }
  }

  function checkShut(when: string) {
    const shut = line.shut();
    if (shut === null) return;
    const waiting = hands.some((hand) => !hand.left && !hand.done);
    const newest = hands.filter((hand) => hand.left).at(-1);
    const unknown = shut === CLIP_UNKNOWN;
    if (!unknown && !waiting && (newest === undefined || newest.answered))
      faults.push(`the clip is shut (${shut}) with no hand-over on its way, ${when}`);
  }

  const ops = {
    ...api,
    propose: (body: string) => api.propose(body, ""),
    chat: (prompt: string) => api.chat(prompt, "chat"),
  };
  const actions = draftActions({ box: queue, gate: line, run, ops });

  for (const command of commands) {
    const blank = queue.text().trim() === "";
    switch (command.k) {
      case "type": {
        if (!pageIn) break;
        const token = `t${++tokens}`;
        const before = queue.text();
        queue.typed(`${before} ${token}`);
        if (queue.text() !== before) {
          own(token, boxDraft);
          typed.push({ token, draft: boxDraft, left: false, failures });
        }
        break;
      }
      case "leave":
        if (!pageIn) break;
        if (open()) for (const word of typed) word.left = true;
        void queue.left();
        break;
      case "send": {
        if (!pageIn || busy !== null || !open() || talking > 0 || blank) break;
        const tag = presses.length;
        presses.push({ tag, clip: boxDraft, text: queue.text(), failures });
        void draftActions({
          box: queue,
          gate: line,
          run,
          ops: { ...ops, copy: () => (api.copy as (tag: number) => Promise<unknown>)(tag) },
        }).send();
        break;
      }
      case "grammar":
        if (!pageIn || busy !== null || !open() || blank) break;
        void actions.grammar(queue.text());
        break;
      case "compose":
        if (!pageIn || busy !== null || !open()) break;
        void actions.compose(queue.text(), (list) => {
          proposals = list.map((p) => p.body ?? "");
        });
        break;
      case "use":
        if (!pageIn || !open() || !ownBoot() || proposals.length === 0) break;
        void queue.used(proposals[0]).catch(() => {});
        break;
      case "useRevised":
        if (!pageIn || !open() || !ownBoot() || !boot.revised) break;
        void actions.useRevised();
        break;
      case "apply":
        if (!pageIn || !open() || !ownBoot() || !boot.issues.length) break;
        void actions.applyIssue({ id: boot.issues[0] });
        break;
      case "agent": {
        if (!pageIn || !open() || talking > 0) break;
        const prompt = own(`m${++tokens}`, boxDraft);
        talking += 1;
        void actions
          .chat(prompt)
          .catch(() => {})
          .finally(() => (talking -= 1));
        break;
      }
      case "rename": {
        if (!pageIn || !open() || speaker === null || speaker.hands !== line.hands()) break;
        const from = speaker.name;
        const to = own(`n${++tokens}`, speaker.clip);
        void run("label", () => line.share("labelSpeaker", () => api.labelSpeaker(from, to)));
        break;
      }
      case "pass": {
        if (!pageIn) break;
        const at = line.hands();
        const ended = new AbortController();
        void (api.tape as (signal: AbortSignal) => Promise<{ clip: string; speaker: string }>)(
          ended.signal,
        ).then(
          (answer) => {
            // The watch restarts whenever a hand-over leaves, dropping its pass.
            if (at === line.hands())
              speaker = { name: answer.speaker, clip: answer.clip, hands: at };
          },
          () => {},
        );
        break;
      }
      case "select":
      case "upload": {
        if (!pageIn) break;
        const clip = command.k === "select" ? command.clip : `u${++uploads}`;
        const stalls = command.k === "select" && command.stalls;
        handOver(
          command.k,
          async () => {
            const at = queue.mark();
            const answer = await (
              api.selectClip as (
                clip: string,
                stalls: boolean,
              ) => Promise<{ composer: { body: string } }>
            )(clip, stalls);
            if (following(() => queue.attach(answer.composer.body, at))) boxDraft = clip;
          },
          stalls,
        );
        break;
      }
      case "account":
        if (!pageIn) break;
        // One draft per clip, whatever the posting account (as the host double keeps them).
        handOver("account", () => api.selectAccount(1));
        break;
      case "out":
        if (!pageIn) break;
        outPressedAt = Math.min(outPressedAt, ticks);
        handOver("out", async () => {
          const at = queue.mark();
          const unsure = !queue.saved();
          await api.logout();
          queue.attach("", at);
          if (unsure) failures += 1;
          pageIn = false;
        });
        break;
      case "in":
        if (pageIn || host.signedIn || hands.some((hand) => !hand.done)) break;
        // The desk shows once the sign-in's load has landed.
        host.signedIn = true;
        outPressedAt = Infinity;
        void reload().then(() => {
          pageIn = true;
          boxDraft = host.attached;
        });
        break;
      case "nextSave":
        saveHow = command.how;
        break;
      case "lose":
        loseNext = true;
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
    if (!words(host.drafts.get(word.draft) ?? "").includes(word.token))
      faults.push(`${word.token}, typed for ${word.draft} and left, never reached it`);
  }
  for (const press of disordered ? [] : presses) {
    const posted = host.posts.filter((post) => post.tag === press.tag);
    if (posted.length > 1) faults.push(`Send to X ${press.tag} posted twice`);
    const post = posted[0];
    if (post === undefined) {
      if (failures <= press.failures)
        faults.push(`Send to X ${press.tag} posted nothing, silently`);
    } else if (post.clip !== press.clip || post.text !== press.text)
      faults.push(
        `Send to X posted "${post.text}" of ${post.clip}; the box showed "${press.text}" of ${press.clip}`,
      );
  }
  return faults;
}

// A failing run prints its seed and path: DRAFT_LINE_SEED=<seed> DRAFT_LINE_PATH=<path> replays it.
const replay = process.env.DRAFT_LINE_SEED
  ? { seed: Number(process.env.DRAFT_LINE_SEED), path: process.env.DRAFT_LINE_PATH }
  : {};

describe("the clip line", () => {
  it("keeps every clip's text its own and posts what the box showed, in every order the host picks", async () => {
    await fc.assert(
      fc.asyncProperty(fc.scheduler(), fc.array(commandArb, { maxLength: 35 }), async (s, cmds) => {
        const faults = await runModel(s, cmds);
        expect(faults, `${s.report()}`).toEqual([]);
      }),
      { numRuns: 600, ...replay },
    );
  });
});
