import { useCallback, useMemo, useRef } from "react";
import { api } from "../api";

export interface DraftSaver {
  /** Marks the draft as edited since its last save. */
  edited: () => void;
  /** Saves a draft text; a failure is kept for `settle`, never thrown here. */
  save: (body: string) => Promise<void>;
  /**
   * Waits for the save in flight, first starting one when the draft was
   * edited since the last save, so that what the host works on is the text on
   * screen. Fails with the save's failure.
   */
  settle: (body: string) => Promise<void>;
}

/**
 * Draft saving for the actions that send or transform the draft: they must
 * not run on an older draft than the one on screen.
 */
export function useDraftSaver(): DraftSaver {
  const inFlight = useRef<Promise<void> | null>(null);
  const dirty = useRef(false);

  const start = useCallback((body: string) => {
    dirty.current = false;
    const saving = api.saveComposer({ body }).then(
      () => undefined,
      (failure: unknown) => {
        // The text on screen is still not on the host.
        dirty.current = true;
        throw failure;
      },
    );
    const tracked = saving.finally(() => {
      if (inFlight.current === tracked) inFlight.current = null;
    });
    inFlight.current = tracked;
    return tracked;
  }, []);

  const save = useCallback(
    async (body: string) => {
      try {
        await start(body);
      } catch {
        // a failed save is passed over here; the next action learns of it
      }
    },
    [start],
  );

  const settle = useCallback(
    async (body: string) => {
      if (dirty.current) await start(body);
      else if (inFlight.current) await inFlight.current;
    },
    [start],
  );

  const edited = useCallback(() => {
    dirty.current = true;
  }, []);

  return useMemo(() => ({ edited, save, settle }), [edited, save, settle]);
}
