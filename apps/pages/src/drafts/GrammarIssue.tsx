import type { Issue } from "../api";

/** One grammar finding: what was found, what is proposed, why, and "Apply". */
export function GrammarIssue({
  issue,
  disabled = false,
  onApply,
}: {
  issue: Issue;
  disabled?: boolean;
  onApply: () => void;
}) {
  return (
    <div className="issue">
      <div>
        {issue.from} → {issue.to}
      </div>
      <div className="faint">{issue.reason}</div>
      <button type="button" className="btn" disabled={disabled} onClick={onApply}>
        Apply
      </button>
    </div>
  );
}
