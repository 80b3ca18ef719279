import type { Id, User } from "../api";

// The Setup tab's own rules and texts. The host alone grants or refuses each
// change; these only show, hide or disable controls and word the notes.

export type Tone = "ok" | "warn" | "err" | "down";

const TONES: Record<string, Tone> = {
  connected: "ok",
  active: "ok",
  open: "ok",
  "needs-auth": "warn",
  paused: "warn",
  inactive: "warn",
  setup: "warn",
  error: "err",
};

/** A status pill's tone and text, by exact, case-sensitive comparison. */
export function badge(status: string | undefined | null): { tone: Tone; text: string } {
  const key = status ?? "";
  const tone = Object.prototype.hasOwnProperty.call(TONES, key) ? TONES[key] : "down";
  return { tone, text: key === "setup" ? "being set up" : key };
}

export const sameId = (a: Id | undefined | null, b: Id | undefined | null) =>
  a !== undefined && a !== null && a === b;

/** The member's role is "app-admin" and at most one member has that role. */
export function isLastAdmin(member: User, users: User[]): boolean {
  return member.role === "app-admin" && users.filter((u) => u.role === "app-admin").length <= 1;
}

export function memberControls(member: User, users: User[], selfId: Id) {
  const self = sameId(member.id, selfId);
  const lastAdmin = isLastAdmin(member, users);
  return { self, roleDisabled: lastAdmin, deleteDisabled: self || lastAdmin };
}

/** "Saved <id> (<KB> KB)." with the size rounded to the nearest KB, halves up. */
export function backupNote(backup: { id?: Id; bytes?: number } | undefined): string {
  const kb = Math.floor((backup?.bytes ?? 0) / 1024 + 0.5);
  return `Saved ${String(backup?.id ?? "")} (${kb} KB).`;
}

export function failureOf(rejection: unknown): string {
  if (typeof rejection === "string") return rejection;
  if (rejection instanceof Error) return rejection.message;
  return rejection === undefined || rejection === null ? "" : String(rejection);
}

type Invoke = (command: string) => Promise<unknown>;

/** The app note after "Check for updates"; a rejection's text becomes the note. */
export async function checkUpdateNote(invoke: Invoke): Promise<string> {
  let answer: any;
  try {
    answer = await invoke("check_update");
  } catch (rejection) {
    return failureOf(rejection);
  }
  if (answer === null || answer === undefined) return "Open the Mac app to check for updates.";
  if (answer.newer === true) {
    const notes = answer.notes ? ` — ${answer.notes}` : "";
    return `Update ${answer.latest ?? ""} is ready${notes}.`;
  }
  return `This Mac is on ${answer.current ?? ""}. No update.`;
}

/** The app note after "Install update". */
export async function installUpdateNote(invoke: Invoke): Promise<string> {
  let answer: any;
  try {
    answer = await invoke("install_update");
  } catch (rejection) {
    return failureOf(rejection) || "Update failed.";
  }
  if (answer === null || answer === undefined) return "Open the Mac app to install an update.";
  if (answer.ok === true)
    return `Installed. Relaunch from ${answer.path || "/Applications/TALVERN.app"}.`;
  return "Update failed.";
}
