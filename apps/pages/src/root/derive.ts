import type { Account, Bootstrap, SessionDoc } from "../api";
import type { SessionSummary } from "../shared/types";

export const NO_GATE = "needs xAI connection";

/** The posting account in use: the bootstrap's `account`, else the first active one. */
export function currentAccount(boot: Bootstrap): Account | null {
  return boot.account ?? boot.active_accounts?.[0] ?? null;
}

/** `gates.propose`, or why composing is off when the host gave no word. */
export function composingGate(boot: Bootstrap): string {
  return boot.gates?.propose || NO_GATE;
}

export function peoplePresent(boot: Bootstrap): string[] {
  return (boot.presence?.people ?? [])
    .map((p) => p?.display || p?.handle || "")
    .filter((name) => name !== "");
}

/** The entries of `accounts` whose status is "active", in the host's order. */
export function activeAccounts(boot: Bootstrap): Account[] {
  return (boot.accounts ?? []).filter((a) => a.status === "active");
}

export function sessionSummary(doc: SessionDoc): SessionSummary {
  return {
    hasUsers: Boolean(doc.has_users),
    loopbackUser: doc.loopback_user ?? null,
    gateRequired: Boolean(doc.gate_required),
  };
}

/** The user chip's title: the people present, else (nobody present) its whole text. */
export function userChipTitle(people: string[], text: string): string {
  return people.length > 0 ? people.join(", ") : text;
}

/** The user chip's text: who is here, else what runs, else who I am, else that Grok is off. */
export function userChipText(
  people: string[],
  busy: string | null,
  gate: string,
  display: string | undefined,
): string {
  if (people.length > 1) return people.join(" · ");
  if (busy) return busy;
  if (gate === "open") return display ?? "";
  return "Grok off";
}

/** The account chip's text when there is no list to choose from. */
export function accountLabel(account: Account | null): string {
  return "@" + (account?.handle || "account");
}

/** A choice of the account list. */
export function accountChoice(account: Account): string {
  return "@" + (account.handle || account.name || "");
}

/** The selected value of the account list. */
export function selectedAccountId(boot: Bootstrap, current: Account | null): string {
  return String(boot.workspace?.active_account_id ?? current?.id ?? "");
}

/** Busy labels whose actions show no progress track. */
const QUIET_ACTIONS = new Set(["select", "sync", "upload", "out", "account", "send"]);

export function trackRunning(busy: string | null): boolean {
  return busy !== null && busy !== "" && !QUIET_ACTIONS.has(busy);
}

export function trackLabel(busy: string | null): string {
  if (busy === "propose") return "Composing";
  if (busy === "grammar") return "Grammar";
  return busy ?? "";
}

/** The presence beat's fields: the tab, and the clip when the composer names one. */
export function presenceFields(tab: string, boot: Bootstrap): { tab: string; clip?: string } {
  const clip = boot.composer?.source_path || boot.composer?.media_path;
  return clip ? { tab, clip } : { tab };
}

/** True when the address's query has `from` = "splash". */
export function cameFromSplash(search: string | undefined): boolean {
  try {
    return new URLSearchParams(search ?? "").get("from") === "splash";
  } catch {
    return false;
  }
}

/** The bar shown when another member holds the draft, or null. */
export function draftLockNotice(boot: Bootstrap): string | null {
  const lock = boot.presence?.composer_lock;
  if (!lock || lock.user_id === boot.user?.id) return null;
  return `${lock.display || lock.handle || ""} has the draft. Saving may wait or overwrite.`;
}

/** The bar shown while another member's transcription runs, or null. */
export function tapeJobNotice(boot: Bootstrap): string | null {
  const job = boot.presence?.tape_job;
  if (!job || job.status !== "running" || !job.user_id || job.user_id === boot.user?.id)
    return null;
  return `${job.display ?? ""} is transcribing. Wait until that job finishes.`;
}
