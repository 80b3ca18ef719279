import { useMemo, useState } from "react";
import { api } from "../api";
import { draftQueue, type DraftQueue } from "./draftQueue";

export interface DraftSaver extends DraftQueue {
  /** Saves a draft text; a failure shows as `error`, never thrown here. */
  save: (body: string) => Promise<void>;
  /** The failure text of the draft's last save, until a save succeeds or the member types. */
  error: string | null;
}

/**
 * The draft's saving, kept by the root: the text area's saves, the actions
 * that send or transform the draft, and every bootstrap reload, which waits
 * for the save on its way so that it never brings back an older draft.
 */
export function useDraftSaver(): DraftSaver {
  const [error, setError] = useState<string | null>(null);
  const [queue] = useState(() => draftQueue((body) => api.saveComposer({ body }), setError));
  return useMemo(
    () => ({
      ...queue,
      save: (body: string) => queue.store(body).catch(() => {}),
      error,
    }),
    [queue, error],
  );
}
