import { api, type Proposal } from "../api";
import { CopyButton } from "../widgets/CopyButton";
import { proposalTitle } from "./draftText";

export interface DraftsListProps {
  proposals: Proposal[];
  /** Makes a proposal the draft and saves it (outside the action runner). */
  onUse: (body: string) => void;
  /** "Use" is off while the clip's line is shut. */
  disabled?: boolean;
}

/** The open drafts column: the composed drafts, each with "Use". */
export function DraftsList({ proposals, onUse, disabled = false }: DraftsListProps) {
  return (
    <div className="proposals-list">
      <div className="proposals-head">Drafts</div>
      {proposals.map((proposal, index) => (
        <article className="proposal" key={`${index}-${String(proposal.id)}`}>
          <header>
            <span>{proposalTitle(proposal, index)}</span>
            <CopyButton text={proposal.body} toHost={api.clipboard} />
          </header>
          <p>{proposal.body}</p>
          <div className="actions">
            <button
              type="button"
              className="btn primary"
              disabled={disabled}
              onClick={() => onUse(proposal.body ?? "")}
            >
              Use
            </button>
          </div>
        </article>
      ))}
    </div>
  );
}
