import type { SessionDoc } from "../api";

// What the views share with the root; the host's documents are typed in api.ts.

/**
 * How the runner runs an action. `quiet`: no busy label and no reload after
 * it, for actions that change nothing the bootstrap shows; a failure still
 * goes to the error text.
 */
export interface RunOptions {
  quiet?: boolean;
}

/** The action runner handed to the views as `run`: never fails. */
export type Run = (
  label: string,
  action: () => Promise<unknown>,
  options?: RunOptions,
) => Promise<void>;

/** What the sign-in screen needs of the session document. */
export interface SessionSummary {
  hasUsers: boolean;
  loopbackUser: NonNullable<SessionDoc["loopback_user"]> | null;
  gateRequired: boolean;
}
