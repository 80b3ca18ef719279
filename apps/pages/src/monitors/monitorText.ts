import type { Monitor } from "../api";

// Minutes and hours round up, so "1m ago" is never shown for 61 seconds.
export function formatAgo(d?: string | null, now: number = Date.now()): string {
  if (!d) return "never";
  const then = new Date(d).getTime();
  if (Number.isNaN(then)) return "—";
  const v = Math.max(0, Math.round((now - then) / 1000));
  if (v < 60) return `${v}s ago`;
  if (v < 3600) return `${Math.ceil(v / 60)}m ago`;
  if (v < 86400) return `${Math.ceil(v / 3600)}h ago`;
  return new Date(then).toLocaleDateString();
}

export function isActive(m: Monitor): boolean {
  return Boolean(m.enabled || m.running);
}

export function monitorStatusText(m: Monitor): string {
  if (m.last_error) return m.last_error;
  const clips = m.last_result?.clips;
  if (m.last_result && typeof clips === "number") return `${clips} clips`;
  if (m.last_run) return "ok";
  return "waiting";
}
