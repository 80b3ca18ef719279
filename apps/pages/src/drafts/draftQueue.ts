import { failureText } from "../shared/failureText";

export interface DraftQueue {
  /** The member typed: the draft differs from what was last saved, and a held text is let go. */
  edited: () => void;
  /**
   * Saves a draft text. Saves never overlap: while one is on its way a newer
   * text waits, and only the latest of those waiting is sent. Fails with the
   * save's failure.
   */
  store: (body: string) => Promise<void>;
  /**
   * Waits for the save on its way, first saving the draft when it was edited
   * since its last save, so that what the host works on is the text on screen.
   * Fails with the save's failure.
   */
  settle: (body: string) => Promise<void>;
  /** Waits until no save is on its way or waiting; never fails. */
  idle: () => Promise<void>;
  /** The text on screen whose save failed, until a save succeeds or the member types. */
  held: () => string | null;
}

const nothing = () => {};

/**
 * The draft's saves, one at a time. `report` hears the failure text of the
 * last save, and null when a save succeeds or the failed text is typed over.
 */
export function draftQueue(
  send: (body: string) => Promise<unknown>,
  report: (error: string | null) => void,
): DraftQueue {
  let running: Promise<void> | null = null;
  let sending: Promise<void> | null = null;
  let waiting: { body: string; done: Promise<void> } | null = null;
  let waitingEnds: { resolve: () => void; reject: (failure: unknown) => void } | null = null;
  let dirty = false;
  let edits = 0;
  let held: string | null = null;

  function launch(body: string): Promise<void> {
    dirty = false;
    const editsAtStart = edits;
    const sent = Promise.resolve()
      .then(() => send(body))
      .then(
        () => {
          held = null;
          report(null);
        },
        (failure: unknown) => {
          // The text on screen is still not on the host.
          dirty = true;
          // A newer text typed or waiting speaks for itself when its save ends.
          if (edits === editsAtStart && waiting === null) {
            held = body;
            report(failureText(failure));
          }
          throw failure;
        },
      );
    sending = sent;
    running = sent.then(nothing, nothing).then(() => {
      running = null;
      sending = null;
      const next = waiting;
      const ends = waitingEnds;
      waiting = null;
      waitingEnds = null;
      if (next && ends) launch(next.body).then(ends.resolve, ends.reject);
    });
    return sent;
  }

  function store(body: string): Promise<void> {
    if (running === null) return launch(body);
    if (waiting !== null) {
      waiting.body = body;
      return waiting.done;
    }
    const done = new Promise<void>((resolve, reject) => {
      waitingEnds = { resolve, reject };
    });
    waiting = { body, done };
    return done;
  }

  return {
    edited() {
      dirty = true;
      edits += 1;
      if (held !== null) {
        held = null;
        report(null);
      }
    },
    store,
    async settle(body) {
      if (dirty || waiting !== null) return store(body);
      if (sending !== null) await sending;
    },
    async idle() {
      while (running !== null) await running;
    },
    held: () => held,
  };
}
