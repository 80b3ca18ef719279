/** The root's action runner: a busy label and the action to run under it. */
export type Run = (label: string, action: () => Promise<unknown>) => unknown;
