import { useCallback, useState } from "react";
import type { Bootstrap, Proposal } from "../api";
import { withBody } from "./draftText";

/**
 * The composed drafts shown in the drafts column. Each new bootstrap replaces
 * them with its composer's proposals that have a body; a list that is not
 * empty, from a bootstrap or from "Compose", opens the column.
 */
export function useProposals(
  boot: Bootstrap,
  openDrafts: () => void,
): [proposals: Proposal[], offer: (list: Proposal[]) => void] {
  const [proposals, setProposals] = useState(() => withBody(boot.composer?.proposals));
  const [seen, setSeen] = useState(boot);
  if (boot !== seen) {
    setSeen(boot);
    const next = withBody(boot.composer?.proposals);
    setProposals(next);
    if (next.length > 0) openDrafts();
  }
  const offer = useCallback(
    (list: Proposal[]) => {
      setProposals(list);
      if (list.length > 0) openDrafts();
    },
    [openDrafts],
  );
  return [proposals, offer];
}
