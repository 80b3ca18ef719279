import { useMemo, useState } from "react";
import { api } from "../api";
import { draftQueue, type DraftQueue } from "./draftQueue";

export interface DraftSaver extends DraftQueue {
  /** The text in the box, as drawn. */
  body: string;
  /** The failure text of the draft's last save, until a save succeeds or the member types. */
  error: string | null;
  /** Why the box takes no typing now (it is being handed to another draft), or null. */
  shut: string | null;
}

/**
 * The draft box and its saving, kept by the root: the text area's saves, the
 * actions that send or transform the draft, and the answers and reloads that
 * bring a draft text.
 */
export function useDraftSaver(): DraftSaver {
  const [error, setError] = useState<string | null>(null);
  const [body, setBody] = useState("");
  const [shut, setShut] = useState<string | null>(null);
  const [queue] = useState(() =>
    draftQueue({
      send: (text) => api.saveComposer({ body: text }),
      report: setError,
      show: setBody,
      shut: setShut,
    }),
  );
  return useMemo(() => ({ ...queue, body, error, shut }), [queue, body, error, shut]);
}
