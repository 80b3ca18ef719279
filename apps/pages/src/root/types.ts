// The documents of the host that the root and the sign-in screen read. The
// host may send more; everything but the required entries may be absent.

export interface Account {
  id: string;
  handle?: string;
  name?: string;
  status?: string;
}

export interface Person {
  display?: string;
  handle?: string;
}

export interface ComposerLock {
  user_id?: string;
  display?: string;
  handle?: string;
}

export interface TapeJobPresence {
  status?: string;
  user_id?: string;
  display?: string;
}

export interface Composer {
  body?: string;
  media_path?: string;
  source_path?: string;
  [key: string]: unknown;
}

export interface Bootstrap {
  theme?: string;
  user: { id: string; display?: string; [key: string]: unknown };
  users: unknown[];
  workspace?: { name?: string; active_account_id?: string };
  account?: Account | null;
  active_accounts?: Account[];
  accounts?: Account[];
  can?: Partial<Record<"accounts" | "members" | "connections" | "app" | "monitors" | "ops", boolean>>;
  gates: { propose?: string };
  presence?: {
    people?: Person[];
    composer_lock?: ComposerLock | null;
    tape_job?: TapeJobPresence | null;
  };
  composer: Composer;
  monitors?: unknown[];
  desk?: { version?: string; [key: string]: unknown };
  [key: string]: unknown;
}

export interface LoopbackUser {
  display?: string;
}

export interface SessionDoc {
  user?: unknown;
  has_users?: boolean;
  loopback_user?: LoopbackUser | null;
  gate_required?: boolean;
}

export interface SessionSummary {
  hasUsers: boolean;
  loopbackUser: LoopbackUser | null;
  gateRequired: boolean;
}

export interface UpdateNotice {
  current: string;
  latest: string;
  newer: boolean;
  notes: string;
}

/** The action runner: never fails. */
export type Run = (label: string, action: () => Promise<unknown>) => Promise<void>;
