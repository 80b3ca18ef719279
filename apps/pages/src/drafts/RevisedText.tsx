/** The grammar check's revised draft, with "Use this". */
export function RevisedText({
  text,
  disabled = false,
  onUse,
}: {
  text: string;
  disabled?: boolean;
  onUse: () => void;
}) {
  return (
    <div className="issue">
      <pre className="revised">{text}</pre>
      <button type="button" className="btn" disabled={disabled} onClick={onUse}>
        Use this
      </button>
    </div>
  );
}
