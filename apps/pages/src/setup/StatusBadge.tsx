import { badge } from "./rules";

/** The status pill: a tone after the status, and its text. */
export function StatusBadge({ status }: { status?: string | null }) {
  const { tone, text } = badge(status);
  return <span className={`badge ${tone}`}>{text}</span>;
}
