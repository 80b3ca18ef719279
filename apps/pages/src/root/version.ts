import { APP_VERSION } from "../shared/appVersion";
import type { UpdateNotice } from "./types";

// A piece that is not a decimal number counts as 0.
function piece(text: string | undefined): number {
  const value = Number.parseInt(text ?? "", 10);
  return Number.isFinite(value) ? value : 0;
}

/** Whether `latest` is newer than `current`, piece by piece from the left; missing pieces count as 0. */
export function isNewer(latest: string, current: string): boolean {
  const a = latest.split(".");
  const b = current.split(".");
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    const x = piece(a[i]);
    const y = piece(b[i]);
    if (x !== y) return x > y;
  }
  return false;
}

/** The notice for an answer of the update feed, or null when the answer names no version. */
export function updateNotice(
  deskVersion: string | undefined,
  answer: { version?: unknown; notes?: unknown },
): UpdateNotice | null {
  if (typeof answer?.version !== "string" || answer.version === "") return null;
  const current = deskVersion || APP_VERSION;
  const latest = answer.version;
  const notes = typeof answer.notes === "string" ? answer.notes : "";
  return { current, latest, notes, newer: isNewer(latest, current) };
}

export function updateBarText(notice: UpdateNotice): string {
  const notes = notice.notes ? ` — ${notice.notes}` : "";
  return `This app is ${notice.current}. ${notice.latest} is on the update feed${notes}. Setup → App → Check for updates.`;
}
