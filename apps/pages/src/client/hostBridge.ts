// The Ops tab's host control: its own lookup of the window's bridge, in three
// places, apart from `invokeNative`, which looks in one.
export type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

type Holder = { invoke?: unknown };

export type HostStatus = {
  up: boolean;
  port: number;
  pid: number | null;
  we_started: boolean;
  log: string;
};

function invokeOf(holder: Holder | undefined | null): Invoke | null {
  const fn = holder?.invoke;
  // Bound to its holder: the bridge's invoke may rely on `this`.
  return typeof fn === "function" ? (fn.bind(holder) as Invoke) : null;
}

// Looked up afresh on every call: the window shell may add its globals after load.
export function findInvoke(): Invoke | null {
  const w = window as unknown as {
    __WINDOW_SHELL_INTERNALS__?: Holder;
    __WINDOW_SHELL__?: Holder & { core?: Holder };
  };
  return (
    invokeOf(w.__WINDOW_SHELL_INTERNALS__) ??
    invokeOf(w.__WINDOW_SHELL__?.core) ??
    invokeOf(w.__WINDOW_SHELL__)
  );
}

export function hasBridge(): boolean {
  return findInvoke() !== null;
}

export async function invokeHost<T = unknown>(
  cmd: string,
  args: Record<string, unknown> = {},
): Promise<T | null> {
  const invoke = findInvoke();
  if (!invoke) return null;
  return (await invoke(cmd, args)) as T;
}

export const hostControl = {
  status: () => invokeHost<HostStatus>("host_status"),
  start: () => invokeHost<HostStatus>("host_start"),
  stop: () => invokeHost<HostStatus>("host_stop"),
  restart: () => invokeHost<HostStatus>("host_restart"),
  logTail: (n = 80) => invokeHost("host_log_tail", { n }),
  openFolder: (id: string) => invokeHost("open_folder", { id }),
};
