import type { Id } from "../api";

export type Monitor = {
  id: Id;
  label?: string;
  phase?: string;
  enabled?: boolean;
  running?: boolean;
  last_error?: string;
  last_result?: { clips?: unknown } | null;
  last_run?: string;
};

/** The root's action runner: a busy label and the action to run under it. */
export type Run = (label: string, action: () => Promise<unknown>) => unknown;
