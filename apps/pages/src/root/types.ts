import type { SessionDoc } from "../api";

// The root's own records; the host's documents are typed in api.ts.

export interface SessionSummary {
  hasUsers: boolean;
  loopbackUser: NonNullable<SessionDoc["loopback_user"]> | null;
  gateRequired: boolean;
}

export interface UpdateNotice {
  current: string;
  latest: string;
  newer: boolean;
  notes: string;
}

/** The action runner handed to the views as `run`: never fails. */
export type Run = (label: string, action: () => Promise<unknown>) => Promise<void>;
