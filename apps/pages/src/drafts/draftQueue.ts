import { failureText } from "../shared/failureText";

/** Where the draft stood when a request that may replace it left. */
export interface DraftMark {
  /** The draft the box held: it moves on whenever another draft is attached. */
  draft: number;
  /** The member's edits so far. */
  edits: number;
  /** The saves sent so far. */
  sent: number;
  /** A save of this draft was on its way. */
  saving: boolean;
}

export interface DraftQueue {
  /** The text in the box. */
  text: () => string;
  /** The member typed: a held text is let go. */
  typed: (text: string) => void;
  /** The member put a text into the box (a composed draft's "Use"); it is saved at once. */
  used: (text: string) => Promise<void>;
  /**
   * Saves the text in the box. Saves never overlap: while one is on its way a
   * newer text waits, and only the latest of those waiting is sent. Fails with
   * the save's failure.
   */
  store: () => Promise<void>;
  /**
   * Waits for the save on its way, first saving the draft when it was edited
   * since its last save, so that what the host works on is the text on screen.
   * Fails with the save's failure.
   */
  settle: () => Promise<void>;
  /** Notes where the draft stands, as a request that may replace it leaves. */
  mark: () => DraftMark;
  /**
   * An answer's draft text, from a request that left at `sent`. It replaces the
   * box only when the box still holds the same draft, the member has not typed
   * since and no save of the box is on its way, waiting or held; text typed
   * since is kept and saved. Says whether it replaced the box.
   */
  take: (text: string, sent: DraftMark) => boolean;
  /** Another draft is attached (a clip selected or uploaded): its text replaces the box. */
  attach: (text: string) => void;
  /**
   * A loaded bootstrap's draft: `key` names the member and the draft. Another
   * member's or another clip's draft replaces the box; the same draft is taken
   * as an answer, the member's typing counted from `since` (when the action
   * that the load follows began).
   */
  loaded: (key: string, text: string, sent: DraftMark, since?: DraftMark) => void;
  /** The text on screen whose save failed, until a save succeeds or the member types. */
  held: () => string | null;
}

export interface DraftQueueHooks {
  send: (body: string) => Promise<unknown>;
  /** Hears the failure text of the last save, and null when a save succeeds or it no longer applies. */
  report: (error: string | null) => void;
  /** Shows a text in the box. */
  show: (text: string) => void;
}

const nothing = () => {};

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
export function draftQueue({ send, report, show }: DraftQueueHooks): DraftQueue {
  let box = "";
  // The member and the draft of the last bootstrap; null before the first,
  // and not yet known between an attach and the next bootstrap.
  let key: string | null = null;
  let keyKnown = true;
  let draft = 0;
  let edits = 0;
  let sent = 0;
  // The box was edited since its last save started.
  let dirty = false;
  let held: string | null = null;
  let flying: { draft: number; done: Promise<void> } | null = null;
  let waiting: Waiting | null = null;
  let attachedAt: DraftMark;

  const mark = (): DraftMark => ({ draft, edits, sent, saving: flying?.draft === draft });
  attachedAt = mark();

  function showText(text: string) {
    box = text;
    show(text);
  }

  function launch(body: string): Promise<void> {
    const own = draft;
    const editsAtStart = edits;
    dirty = false;
    sent += 1;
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
          // A newer text typed or waiting speaks for itself when its save ends.
          if (own === draft) {
            dirty = true;
            if (edits === editsAtStart && waiting === null) {
              held = body;
              report(failureText(failure));
            }
          }
          next();
          throw failure;
        },
      );
    flying = { draft: own, done };
    return done;
  }

  function next() {
    const then = waiting;
    waiting = null;
    if (then) launch(then.body).then(then.resolve, then.reject);
  }

  function store(): Promise<void> {
    if (flying === null) return launch(box);
    if (waiting !== null) {
      waiting.body = box;
      return waiting.done;
    }
    let resolve = nothing;
    let reject: (failure: unknown) => void = nothing;
    const done = new Promise<void>((yes, no) => {
      resolve = yes;
      reject = no;
    });
    waiting = { body: box, done, resolve, reject };
    return done;
  }

  function take(text: string, at: DraftMark, since: DraftMark = at): boolean {
    if (at.draft !== draft) return false;
    if (since.edits !== edits) {
      // Typed after the request left: the typing stands and goes to the host.
      if (dirty) void store().catch(nothing);
      return false;
    }
    const saving = at.saving || at.sent !== sent || flying?.draft === draft || waiting !== null;
    if (saving || held !== null) return false;
    showText(text);
    return true;
  }

  function attach(text: string, known: string | null = null) {
    draft += 1;
    key = known;
    keyKnown = known !== null;
    dirty = false;
    if (waiting !== null) {
      waiting.reject(new Error("another draft was attached before this one was saved"));
      waiting = null;
    }
    held = null;
    report(null);
    showText(text);
    attachedAt = mark();
  }

  return {
    text: () => box,
    typed(text) {
      showText(text);
      dirty = true;
      edits += 1;
      if (held !== null) {
        held = null;
        report(null);
      }
    },
    used(text) {
      edits += 1;
      if (held !== null) {
        held = null;
        report(null);
      }
      showText(text);
      return store();
    },
    store,
    async settle() {
      if (dirty || waiting !== null) return store();
      if (flying?.draft === draft) await flying.done;
    },
    mark,
    take: (text, at) => take(text, at),
    attach: (text) => attach(text),
    loaded(next, text, at, since = at) {
      // Asked before another draft was attached: the next load speaks for it.
      if (at.draft !== draft) return;
      if (keyKnown && next !== key) return attach(text, next);
      if (!keyKnown) {
        key = next;
        keyKnown = true;
      }
      // Typing before the attach was for the draft it replaced.
      take(text, at, since.draft === draft ? since : attachedAt);
    },
    held: () => held,
  };
}
