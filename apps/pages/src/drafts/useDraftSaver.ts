import { useMemo, useState, useSyncExternalStore } from "react";
import { api, type ClipGate } from "../api";
import { draftQueue, type DraftQueue } from "./draftQueue";

export interface DraftSaver extends DraftQueue {
  /** The text in the box, as drawn. */
  body: string;
  /** The failure text of the draft's last save, until a save succeeds or the member types. */
  error: string | null;
  /**
   * Why nothing that works on the clip can start now (a hand-over waits or
   * runs, or the host's clip is not known), or null. The box takes no typing then.
   */
  shut: string | null;
  /** How many hand-overs have left: it moves on whenever another clip may be attached. */
  hands: number;
  /** The line for the host's clip that the box and every clip action go through. */
  gate: ClipGate;
}

/**
 * The draft box and its saving, kept by the root: the text area's saves, the
 * actions that send or transform the draft, and the answers and reloads that
 * bring a draft text.
 */
export function useDraftSaver(gate: ClipGate): DraftSaver {
  const [error, setError] = useState<string | null>(null);
  const [body, setBody] = useState("");
  const line = useSyncExternalStore(gate.subscribe, gate.state);
  const [queue] = useState(() =>
    draftQueue({
      send: (text) => api.saveComposer({ body: text }),
      report: setError,
      show: setBody,
      gate,
    }),
  );
  return useMemo(
    () => ({ ...queue, body, error, shut: line.shut, hands: line.hands, gate }),
    [queue, body, error, line, gate],
  );
}
