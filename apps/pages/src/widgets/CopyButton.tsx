import { useCopied } from "../hooks/useCopied";

const COPIED_MS = 1200;

function CopyIcon() {
  return (
    <svg
      width="15"
      height="15"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.8"
      aria-hidden="true"
    >
      <path d="M16 8V5.5A1.5 1.5 0 0 0 14.5 4h-9A1.5 1.5 0 0 0 4 5.5v11A1.5 1.5 0 0 0 5.5 18H8" />
      <rect x="8" y="8" width="12" height="14" rx="1.5" />
    </svg>
  );
}

// Copies a text to the browser's clipboard and then, through `toHost`, to the
// host Mac's pasteboard; either may fail without a word, but "Copied" shows
// only when at least one of them took the text.
export function CopyButton({
  text,
  toHost,
}: {
  text?: string | null;
  toHost: (text: string) => Promise<unknown>;
}) {
  const [copied, markCopied] = useCopied(COPIED_MS);
  const value = text ?? "";
  const blank = value.trim() === "";

  async function press() {
    if (blank) return;
    let copiedOnce = false;
    try {
      await navigator.clipboard.writeText(value);
      copiedOnce = true;
    } catch {
      // a refused clipboard is passed over
    }
    try {
      await toHost(value);
      copiedOnce = true;
    } catch {
      // so is a host that does not take it
    }
    if (copiedOnce) markCopied();
  }

  return (
    <button
      type="button"
      className="icon-btn"
      title={copied ? "Copied" : "Copy"}
      disabled={blank}
      onClick={press}
    >
      {copied ? <span className="icon-ok">✓</span> : <CopyIcon />}
    </button>
  );
}
