/** The grammar check's revised draft, with "Use this". */
export function RevisedText({ text, onUse }: { text: string; onUse: () => void }) {
  return (
    <div className="issue">
      <pre className="revised">{text}</pre>
      <button type="button" className="btn" onClick={onUse}>
        Use this
      </button>
    </div>
  );
}
