import { HAND_OVER_BOUND, type Bootstrap, type ClipGate } from "../api";
import { failureText } from "../shared/failureText";

/*
 * Who writes the draft box, and when. Every writer goes through the queue
 * below; nothing else sets the box's text.
 *
 * - The member types (`typed`) or uses a composed draft (`used`, saved at
 *   once), except while the box is handed over.
 * - Leaving the box (`left`) saves it only when it holds text the host does
 *   not have: a visit that changes nothing, or a word typed and undone, sends
 *   nothing. Saves go one at a time (`store`); an action that sends or
 *   transforms the draft first waits for them (`settle`). A save the host has
 *   not answered within `HAND_OVER_BOUND` says so (`SAVE_LATE`), as does text
 *   left behind it; the text stays in the box.
 * - An action's answer ("Use this", "Apply", the agent's composer: `take`) and
 *   a reload (`loaded`, with the runner's `mark` from when its action began)
 *   fill the box only while it is the same member's same draft, holds the text
 *   it held when the request left, and no save of it is on its way, waiting or
 *   failed. Otherwise the member's text stands and goes to the host.
 * - A hand-over (a clip selection, an upload, sign-out, the posting account)
 *   moves the host to another draft; the clip gate (`clipGate` in api.ts)
 *   keeps it apart from every request on the clip, saves included. Before it
 *   leaves, the box's unsaved text is saved for its own draft (`prepare`).
 *   While the gate is shut the box is too: no typing, no save, and answers
 *   and loads fill nothing. The newest hand-over to leave decides the box:
 *   its answer's draft fills it (`attach`, with the mark its action took as
 *   it left); an older one's answer, and every answer or load of a request
 *   that left before it, fill nothing. A bootstrap that names the clip after
 *   it was not known fills the box whatever it held (`named`).
 * - "Send to X" posts the host's saved draft, and "Use this", "Apply" and the
 *   agent rewrite it: one of them at a time, never beside a save (`sending`);
 *   text saved after a post's press waits until it has answered, so the post
 *   is the text on screen when it was pressed.
 * - A bootstrap of another member or another clip, or one that does not say
 *   whose draft it is, replaces the box: a held text, its error and a save not
 *   yet sent stay with the old draft and are never saved into the new one.
 */

/** Where the draft stood when a request that may replace it left. */
export interface DraftMark {
  /** The draft the box held: it moves on whenever another draft is attached. */
  draft: number;
  /** How many times an answer, a load or an attach had filled the box. */
  fills: number;
  /** The text in the box. */
  text: string;
  /** The saves sent so far. */
  sent: number;
  /** A save of this draft was on its way. */
  saving: boolean;
  /** How many hand-overs had left. */
  hand: number;
}

/** What the box says of a save the host has not answered within the bound. */
export const SAVE_LATE =
  "The desk has not answered the draft's save yet; the text stays in the box.";

export interface DraftQueue {
  /** The text in the box. */
  text: () => string;
  /** The member typed: a held text is let go. Refused while the box is handed over. */
  typed: (text: string) => void;
  /** The member put a text into the box (a composed draft's "Use"); it is saved at once. */
  used: (text: string) => Promise<void>;
  /** The member left the box: saves it when it holds text the host does not have. Never fails. */
  left: () => Promise<void>;
  /**
   * Saves the text in the box. Saves never overlap: while one is on its way a
   * newer text waits, and only the latest of those waiting is sent. Fails with
   * the save's failure.
   */
  store: () => Promise<void>;
  /**
   * Waits for the save on its way, first saving the box when it holds text the
   * host does not have, so that what the host works on is the text on screen.
   * Fails with the save's failure.
   */
  settle: () => Promise<void>;
  /** Notes where the draft stands, as a request that may replace it leaves. */
  mark: () => DraftMark;
  /**
   * An action's answer: the host's draft is now `text`, from a request that
   * left at `sent`. It fills the box only when the box still holds the same
   * draft, with the text it had then, and no save of it is on its way, waiting
   * or held; the member's own text stays and is saved over it. Says whether it
   * filled the box.
   */
  take: (text: string, sent: DraftMark) => boolean;
  /**
   * Another draft is attached (a clip selected or uploaded, sign-out): its
   * text replaces the box, unless a newer hand-over has left since `at` (the
   * mark its action took as it left).
   */
  attach: (text: string, at: DraftMark) => void;
  /**
   * A loaded bootstrap's draft: `key` names the member and the draft, null
   * when the bootstrap does not say. Another member's or another clip's draft,
   * or an unnamed one, replaces the box; the same draft is taken as an answer
   * is, the box compared with what it held at `since` (when the action that
   * the load follows began).
   */
  loaded: (key: string | null, text: string, sent: DraftMark, since?: DraftMark) => void;
  /**
   * A hand-over's first step: every save on its way has landed, and the box's
   * unsaved text with the last of them; null when there is nothing to wait
   * for. Fails with the save's failure.
   */
  prepare: () => Promise<void> | null;
  /** A bootstrap named the draft after the host's clip was not known: it fills the box. */
  named: (key: string | null, text: string) => void;
  /**
   * Runs `work`, a request that rewrites or (`post`) posts the host's saved
   * draft, once the box's text has reached the host and no other such request
   * is on its way; no later save leaves until it has answered (for a post,
   * none saved after its press). Gives its answer and where the draft stood
   * as it left.
   */
  sending: <T>(work: () => Promise<T>, post?: boolean) => Promise<{ answer: T; sent: DraftMark }>;
  /** The text on screen whose save failed, until a save succeeds or the member types. */
  held: () => string | null;
  /** The host has the text in the box: no save of it is on its way, waiting or failed. */
  saved: () => boolean;
}

export interface DraftQueueHooks {
  send: (body: string) => Promise<unknown>;
  /** Hears the failure text of the last save, and null when a save succeeds or it no longer applies. */
  report: (error: string | null) => void;
  /** Shows a text in the box. */
  show: (text: string) => void;
  /** The line for the host's clip: while it is shut, so is the box. */
  gate: Pick<ClipGate, "shut" | "hands">;
  /** Resolves `ms` later on the page's clock. */
  wait?: (ms: number) => Promise<void>;
}

const nothing = () => {};
const sleep = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));

interface Waiting {
  body: string;
  done: Promise<void>;
  resolve: () => void;
  reject: (failure: unknown) => void;
}

/**
 * The draft box and its saves, one at a time. A held text, a save and an
 * answer belong to the draft they were made for: once another draft is
 * attached they no longer touch the box, and a save not yet sent is dropped.
 */
export function draftQueue({
  send,
  report,
  show,
  gate,
  wait = sleep,
}: DraftQueueHooks): DraftQueue {
  let box = "";
  // The member and the draft of the last bootstrap; null before the first and
  // between an attach and the next bootstrap, which then names it.
  let key: string | null = null;
  let draft = 0;
  let sent = 0;
  // The text the host has, or will have once the save on its way lands; null
  // when that is not known (a save of this draft failed).
  let onHost: string | null = "";
  // The fills of the box by answers, loads and attaches, and the last text one put there.
  let fills = 0;
  let filled = "";
  let held: string | null = null;
  // `late`: on its way past the bound, so every save behind it waits too.
  let flying: { draft: number; done: Promise<void>; late: boolean } | null = null;
  let waiting: Waiting | null = null;
  // While a post waits or runs, text saved after its press waits behind it (`later`).
  let posts = 0;
  let ownPost = false;
  let later: Waiting | null = null;
  let lastTurn = Promise.resolve();
  let attachedAt: DraftMark;

  const mark = (): DraftMark => ({
    draft,
    fills,
    text: box,
    sent,
    saving: flying?.draft === draft,
    hand: gate.hands(),
  });
  attachedAt = mark();

  const unsaved = () => waiting !== null || later !== null || box !== onHost;
  // The member changed the box since `at`: compared with the text it then
  // held, or with what a later fill put there.
  const changedSince = (at: DraftMark) => box !== (at.fills === fills ? at.text : filled);

  function fill(text: string) {
    box = text;
    filled = text;
    fills += 1;
    onHost = text;
    show(text);
  }

  function launch(body: string): Promise<void> {
    const own = draft;
    sent += 1;
    onHost = body;
    const done = Promise.resolve()
      .then(() => send(body))
      .then(
        () => {
          flying = null;
          if (own === draft) {
            held = null;
            report(null);
          }
          next();
        },
        (failure: unknown) => {
          flying = null;
          // A newer text waiting speaks for itself when its save ends; one typed
          // since and not yet left is not held, but the failure shows.
          if (own === draft) {
            onHost = null;
            if (waiting === null) {
              if (box === body) held = body;
              report(failureText(failure));
            }
          }
          next();
          throw failure;
        },
      );
    const flight = { draft: own, done, late: false };
    flying = flight;
    // A save that never answers holds back every later one: the member is
    // told, and the text stays in the box.
    void wait(HAND_OVER_BOUND).then(() => {
      if (flying !== flight) return;
      flight.late = true;
      if (own === draft || waiting !== null) report(SAVE_LATE);
    });
    return done;
  }

  function next() {
    const then = waiting;
    waiting = null;
    if (then) launch(then.body).then(then.resolve, then.reject);
  }

  function slot(into: Waiting | null): Waiting {
    if (into !== null) {
      into.body = box;
      return into;
    }
    let resolve = nothing;
    let reject: (failure: unknown) => void = nothing;
    const done = new Promise<void>((yes, no) => {
      resolve = yes;
      reject = no;
    });
    return { body: box, done, resolve, reject };
  }

  function store(): Promise<void> {
    if (posts > 0 && !ownPost) return (later = slot(later)).done;
    if (flying === null) return launch(box);
    waiting = slot(waiting);
    if (flying.late) report(SAVE_LATE);
    return waiting.done;
  }

  async function settle() {
    if (unsaved()) return store();
    if (flying?.draft === draft) await flying.done;
  }

  // `answer`: the host's draft is now `text`, so a box that differs goes to the host again.
  function take(text: string, at: DraftMark, since: DraftMark, answer: boolean): boolean {
    if (at.draft !== draft || stale(at)) return false;
    const saving =
      at.saving ||
      at.sent !== sent ||
      flying?.draft === draft ||
      waiting !== null ||
      later !== null;
    if (held !== null) return false;
    if (!changedSince(since) && !saving && !unsaved()) {
      fill(text);
      return true;
    }
    // The member's text stands, and goes to the host.
    if (answer) onHost = text;
    if (unsaved()) void store().catch(nothing);
    return false;
  }

  function attach(text: string, named: string | null) {
    draft += 1;
    key = named;
    for (const dropped of [waiting, later])
      dropped?.reject(new Error("another draft was attached before this one was saved"));
    waiting = later = null;
    held = null;
    report(null);
    fill(text);
    attachedAt = mark();
  }

  // A hand-over waits or is on its way, or one left after `at`: the host may
  // hold another draft than the box, so the answer or load fills and saves nothing.
  const stale = (at: DraftMark) => gate.shut() !== null || at.hand !== gate.hands();

  // Every save on its way has landed, and the box's text with the last of them.
  function prepare() {
    if (!unsaved() && flying === null) return null;
    return (async () => {
      if (flying !== null && flying.draft !== draft) await flying.done.catch(nothing);
      await settle();
    })();
  }

  // One request at a time writes or posts the host's saved draft: a rewrite
  // or a post waits for the saves and the others on their way, and saves
  // made meanwhile wait for it. A post also keeps the box as it was pressed.
  async function sending<T>(work: () => Promise<T>, post = false) {
    // A post saves the text on screen at its press; what is saved after waits for it.
    let own: Promise<void> | null = null;
    if (post) {
      posts += 1;
      ownPost = true;
      try {
        own = settle();
      } finally {
        ownPost = false;
      }
    }
    // In the order pressed.
    const before = lastTurn;
    let release = nothing;
    lastTurn = new Promise<void>((done) => (release = done));
    try {
      await own;
      await before;
      for (;;) {
        if (!post) await settle();
        if (flying === null && waiting === null && (post || !unsaved())) break;
        await (flying?.done ?? waiting?.done)?.catch(nothing);
      }
      const sent = mark();
      const done = work();
      const flight = { draft, done: done.then(nothing, nothing), late: false };
      flying = flight;
      try {
        return { answer: await done, sent };
      } finally {
        if (flying === flight) flying = null;
      }
    } finally {
      release();
      if (post) posts -= 1;
      if (posts === 0 && later !== null && waiting === null) {
        waiting = later;
        later = null;
      }
      if (flying === null) next();
    }
  }

  function letHeldGo() {
    if (held === null) return;
    held = null;
    report(null);
  }

  return {
    text: () => box,
    typed(text) {
      if (gate.shut() !== null) return;
      box = text;
      show(text);
      letHeldGo();
    },
    used(text) {
      if (gate.shut() !== null) return Promise.resolve();
      letHeldGo();
      box = text;
      show(text);
      return store();
    },
    left() {
      if (gate.shut() !== null || !unsaved()) return Promise.resolve();
      return store().catch(nothing);
    },
    store,
    settle,
    mark,
    take: (text, at) => take(text, at, at, true),
    attach(text, at) {
      if (at.hand === gate.hands()) attach(text, null);
    },
    loaded(named, text, at, since = at) {
      // Asked before another draft was attached or a hand-over left: the next load speaks for it.
      if (at.draft !== draft || stale(at) || since.hand !== gate.hands()) return;
      if (named === null || (key !== null && named !== key)) return attach(text, named);
      key = named;
      // Changes before the attach were for the draft it replaced.
      take(text, at, since.draft === draft ? since : attachedAt, false);
    },
    prepare,
    named: (key, text) => attach(text, key),
    sending,
    held: () => held,
    saved: () => flying === null && waiting === null && later === null && onHost === box,
  };
}

/**
 * Names the member and the draft a bootstrap's draft text belongs to; null
 * when the bootstrap does not say which member it is for.
 */
export function draftKey(boot: Bootstrap): string | null {
  const member = boot.user?.id;
  if ((typeof member !== "string" && typeof member !== "number") || member === "") return null;
  const composer = boot.composer;
  return JSON.stringify([member, composer?.media_path ?? "", composer?.source_path ?? ""]);
}
