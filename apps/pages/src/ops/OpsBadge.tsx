const TONES: Record<string, string> = {
  connected: "ok",
  active: "ok",
  ok: "ok",
  up: "ok",
  ready: "ok",
  "needs-auth": "warn",
  paused: "warn",
  idle: "warn",
  error: "err",
  down: "err",
};

export function badgeTone(status?: string | null): string {
  return (status != null && Object.hasOwn(TONES, status) && TONES[status]) || "down";
}

export function OpsBadge({ status }: { status?: string | null }) {
  return <span className={`badge ${badgeTone(status)}`}>{status}</span>;
}
