// The host's selected clip, with its draft and its tape, is one resource: the
// requests that name no clip work on whichever clip the host holds when it
// runs them. Many of them may be on their way at once; a hand-over (a clip
// selection, an upload, the posting account, sign-out) moves the host to
// another clip and so takes the line alone.
import { failureText } from "../shared/failureText";

/** How long a hand-over waits for what still runs on the clip, in all. */
export const HAND_OVER_BOUND = 10_000;

/**
 * Every request that names no clip and works on the one the host has
 * selected: the composer's, the agent's and the tape's. The API table sends
 * each of them through the gate.
 */
export const CLIP_REQUESTS = [
  "saveComposer",
  "copy",
  "applyRevised",
  "applyIssue",
  "chat",
  "agent",
  "grammar",
  "propose",
  "check",
  "load",
  "trim",
  "probe",
  "tape",
  "transcribe",
  "tapeJob",
  "cleanTape",
  "labelSpeaker",
  "identifySpeakers",
  "diarize",
  "repairTape",
] as const;
export type ClipRequest = (typeof CLIP_REQUESTS)[number];

/** The hand-overs' own requests; the first two answer with the clip they attached. */
export const HAND_OVER_REQUESTS = ["selectClip", "uploadClip", "selectAccount", "logout"] as const;
export type HandOverRequest = (typeof HAND_OVER_REQUESTS)[number];

// What a hand-over given up says of a request still on its way.
const STILL: Record<ClipRequest, string> = {
  saveComposer: "the draft is still being saved",
  copy: "Send to X is still on its way",
  applyRevised: "the revised text is still being put into this draft",
  applyIssue: "a grammar fix is still being put into this draft",
  chat: "the agent is still working on this draft",
  agent: "the agent's thread is still being read",
  grammar: "the grammar check is still working on this draft",
  propose: "Compose is still working on this draft",
  check: "the check is still working on this draft",
  load: "this draft is still being loaded",
  trim: "this clip's marks are still being set",
  probe: "this clip's length is still being read",
  tape: "this clip's tape is still being read",
  transcribe: "this clip's transcription is still being started",
  tapeJob: "this clip's transcription is still being read",
  cleanTape: "this clip's tape is still being cleaned",
  labelSpeaker: "a speaker of this clip's tape is still being renamed",
  identifySpeakers: "this clip's speakers are still being identified",
  diarize: "this clip's tape is still being split by speaker",
  repairTape: "this clip's tape is still being repaired",
};

/** What the box says while the host's clip is not known. */
export const CLIP_UNKNOWN =
  "The desk's answer to the change of clip was lost, so which clip it holds is not known; the box waits until the desk names it.";

/** What a hand-over says while it waits, and when it is given up. */
export interface HandOverHow {
  /** Why the clip's controls are shut while it waits and runs. */
  why: string;
  /** What was not done when it is given up. */
  not: string;
  /** It goes on past the bound, and when the save before it fails (the member is leaving). */
  anyway?: boolean;
}

/** A clip request refused because a hand-over waits or runs, or the clip is not known. */
export class ClipShut extends Error {}

// The web view's own failures (no answer at all, or an answer cut off) are
// TypeErrors; every failure the host answered carries its text in an Error.
const noAnswer = (failure: unknown) => failure instanceof TypeError;

/** Many requests on the selected clip at once, or one hand-over alone; every wait bounded. */
export interface ClipGate {
  /**
   * Runs a clip request now, or refuses it with why (a `ClipShut`) while a
   * hand-over waits or runs or the clip is not known. A request handed a
   * signal (a poll's pass) is aborted when a hand-over is ready to leave.
   * While a hand-over waits, only the box's own saves and the requests of an
   * action that held the line before it began (the same request by name)
   * still leave.
   */
  share<T>(
    what: ClipRequest,
    work: (signal?: AbortSignal) => Promise<T>,
    signal?: AbortSignal,
  ): Promise<T>;
  /**
   * Runs a hand-over once the one before it has answered, `save` (the box's
   * unsaved text) has landed and no clip request is on its way, all within
   * `HAND_OVER_BOUND` (`save` gives null when there is nothing to save); `work` calls `answered` when its answer has named the
   * new clip. Gives null when it ran, else why it was given up.
   */
  alone(
    how: HandOverHow,
    work: (answered: () => void) => Promise<unknown>,
    save?: () => Promise<unknown> | null,
  ): Promise<string | null>;
  /** Why the clip's controls are shut now, or null. */
  shut(): string | null;
  /** How many hand-overs have left: a request made for one count is not for the next. */
  hands(): number;
  /** The shut text and the count together, the same object until either changes. */
  state(): GateState;
  /**
   * A hand-over's own request: one that ends without an answer leaves the
   * host's clip unknown; one that answers with the clip it attached names it.
   */
  over<T>(names: boolean, work: () => Promise<T>): Promise<T>;
  /**
   * As a bootstrap is asked: gives, for when it arrives, whether it names the
   * clip that was not known (asked after the loss, no hand-over left since).
   */
  asks(): () => boolean;
  subscribe(listener: () => void): () => void;
}

export interface GateState {
  shut: string | null;
  hands: number;
}

export interface GateHooks {
  /** Resolves `ms` later on the page's clock. */
  wait?: (ms: number) => Promise<void>;
}

const sleep = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));
const LATE: unique symbol = Symbol("late");

interface Held {
  what: ClipRequest;
  serial: number;
  abort: AbortController | null;
}

interface Hand {
  why: string;
  serial: number;
  left: boolean;
}

function still(running: Iterable<Held>, how: HandOverHow): string {
  const names = [...new Set([...running].map((held) => STILL[held.what]))];
  const said = names.length > 0 ? names : [STILL.saveComposer];
  const list = said.length === 1 ? said[0] : `${said.slice(0, -1).join(", ")} and ${said.at(-1)}`;
  return `${list[0].toUpperCase()}${list.slice(1)}; ${how.not}.`;
}

export function createClipGate({ wait = sleep }: GateHooks = {}): ClipGate {
  const running = new Set<Held>();
  // Those waiting to leave and the newest one that has left, until their answer.
  const handing: Hand[] = [];
  let serial = 0;
  let hands = 0;
  let lastHand: Promise<void> = Promise.resolve();
  // The host's clip is not known since loss number `losses`.
  let unknown = false;
  let losses = 0;
  const drained: (() => void)[] = [];
  const listeners = new Set<() => void>();
  let snapshot: GateState = { shut: null, hands: 0 };

  const shut = () => handing.at(-1)?.why ?? (unknown ? CLIP_UNKNOWN : null);

  function changed() {
    if (running.size === 0) for (const done of drained.splice(0)) done();
    const now = shut();
    if (now === snapshot.shut && hands === snapshot.hands) return;
    snapshot = { shut: now, hands };
    for (const listener of [...listeners]) listener();
  }

  function refusal(what: ClipRequest): string | null {
    const hand = handing.at(-1);
    if (hand === undefined) return unknown ? CLIP_UNKNOWN : null;
    if (hand.left) return hand.why;
    if (what === "saveComposer" && !unknown) return null;
    for (const held of running) if (held.what === what && held.serial < hand.serial) return null;
    return hand.why;
  }

  function share<T>(
    what: ClipRequest,
    work: (signal?: AbortSignal) => Promise<T>,
    signal?: AbortSignal,
  ): Promise<T> {
    const why = refusal(what);
    if (why !== null) return Promise.reject(new ClipShut(why));
    const held: Held = { what, serial: ++serial, abort: signal ? new AbortController() : null };
    if (signal) {
      const abort = held.abort as AbortController;
      if (signal.aborted) abort.abort(signal.reason);
      else signal.addEventListener("abort", () => abort.abort(signal.reason), { once: true });
    }
    running.add(held);
    let answer: Promise<T>;
    try {
      answer = Promise.resolve(work(held.abort?.signal));
    } catch (failure) {
      answer = Promise.reject(failure);
    }
    const end = () => {
      running.delete(held);
      changed();
    };
    answer.then(end, end);
    return answer;
  }

  const allLanded = () =>
    running.size === 0 ? Promise.resolve() : new Promise<void>((done) => drained.push(done));

  async function alone(
    how: HandOverHow,
    work: (answered: () => void) => Promise<unknown>,
    save?: () => Promise<unknown> | null,
  ): Promise<string | null> {
    const me: Hand = { why: how.why, serial: ++serial, left: false };
    handing.push(me);
    changed();
    const before = lastHand;
    let ended = () => {};
    lastHand = new Promise<void>((done) => (ended = done));
    const answered = () => {
      const at = handing.indexOf(me);
      if (at >= 0) handing.splice(at, 1);
      changed();
      ended();
    };
    const late = wait(HAND_OVER_BOUND).then((): typeof LATE => LATE);
    try {
      // One that never answers holds the next back only until the bound.
      await Promise.race([before, late]);
      // Null: the host has the box's text, and no save is on its way.
      const saving = save?.() ?? null;
      if (saving !== null) {
        const saved = await Promise.race([
          saving.then(
            () => null,
            (failure: unknown) => ({ failure }),
          ),
          late,
        ]);
        if (saved === LATE && !how.anyway) return still(running, how);
        if (saved !== null && saved !== LATE && !how.anyway)
          return `The draft could not be saved (${failureText(saved.failure)}); ${how.not}.`;
      }
      // A poll's pass need not be waited for: it is asked again after.
      for (const held of running) held.abort?.abort(new ClipShut(how.why));
      if (running.size > 0) {
        const landed = await Promise.race([allLanded(), late]);
        if (landed === LATE && !how.anyway) return still(running, how);
      }
      hands += 1;
      // An older hand-over still on its way no longer shuts the line.
      for (let at = handing.length - 1; at >= 0; at -= 1)
        if (handing[at].left) handing.splice(at, 1);
      me.left = true;
      changed();
      await work(answered);
      return null;
    } finally {
      answered();
    }
  }

  function over<T>(names: boolean, work: () => Promise<T>): Promise<T> {
    return work().then(
      (answer) => {
        if (names && unknown) {
          unknown = false;
          changed();
        }
        return answer;
      },
      (failure: unknown) => {
        if (noAnswer(failure)) {
          unknown = true;
          losses += 1;
          changed();
        }
        throw failure;
      },
    );
  }

  function asks(): () => boolean {
    const since = unknown ? losses : -1;
    const at = hands;
    return () => {
      if (!unknown || losses !== since || hands !== at) return false;
      unknown = false;
      changed();
      return true;
    };
  }

  return {
    share,
    alone,
    shut,
    hands: () => hands,
    state: () => snapshot,
    over,
    asks,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** A refusal of the gate: the request never left. */
export const refused = (failure: unknown): failure is ClipShut => failure instanceof ClipShut;
