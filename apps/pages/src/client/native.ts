// The page-script commands of the application window.

type Invoke = (command: string, args?: unknown) => Promise<unknown>;

declare global {
  interface Window {
    __WINDOW_SHELL__?: { core?: { invoke?: Invoke } };
    __WINDOW_SHELL_INTERNALS__?: { invoke?: Invoke };
  }
}

// Calls one command of the application window; null outside it. A rejection
// passes through unchanged: a plain text, not an Error.
export async function invokeNative<T = unknown>(command: string, args?: object): Promise<T | null> {
  const invoke = window.__WINDOW_SHELL__?.core?.invoke;
  if (typeof invoke !== "function") return null;
  return (await (args === undefined ? invoke(command) : invoke(command, args))) as T;
}
