import type { LogLine } from "../api";

export function formatBytes(n?: number | null): string {
  if (!n) return "0";
  if (n < 1024) return `${n} B`;
  if (n < 1024 * 1024) return `${Math.round(n / 1024)} KB`;
  return `${(n / (1024 * 1024)).toFixed(1)} MB`;
}

export function formatUptime(s: number): string {
  if (s < 60) return `${s}s`;
  if (s < 3600) return `${Math.floor(s / 60)}m ${s % 60}s`;
  return `${Math.floor(s / 3600)}h ${Math.floor((s % 3600) / 60)}m`;
}

// Characters 12 to 19 of an ISO date-time are its time of day.
export function logLine(e: LogLine): string {
  const time = (e.t ?? "").slice(11, 19);
  return `${time} ${(e.level || "info").padEnd(5)} ${e.msg ?? ""}`;
}

export function logText(entries: LogLine[]): string {
  return entries.length ? entries.map(logLine).join("\n") : "waiting for events";
}

export function consoleText(out: { stdout?: string; stderr?: string }): string {
  const text = [out.stdout, out.stderr]
    .filter((s): s is string => typeof s === "string" && s !== "")
    .join("\n")
    .trim();
  return text || "(empty)";
}
