import type { SessionDoc } from "../api";

// What the views share with the root; the host's documents are typed in api.ts.

/** The action runner handed to the views as `run`: never fails. */
export type Run = (label: string, action: () => Promise<unknown>) => Promise<void>;

/** What the sign-in screen needs of the session document. */
export interface SessionSummary {
  hasUsers: boolean;
  loopbackUser: NonNullable<SessionDoc["loopback_user"]> | null;
  gateRequired: boolean;
}
