// Starts the host double in this process. Port 0 (the default) takes a free
// port; the splash page's default desk needs 7461, which only suites that run
// one at a time may take.
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { startDeskHost } from "../../desk-host/server.mjs";

export const TOP = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
export const DIST = resolve(TOP, "dist");

export async function startHost({ port = 0, seed, dist = DIST, host = "127.0.0.1" } = {}) {
  return startDeskHost({ port, seed, dist, host });
}

// A host double used only to serve the built pages from another origin than
// the desk's (as the window serves them from its own scheme).
export async function startPages({ dist = DIST } = {}) {
  return startDeskHost({ port: 0, dist, control: false });
}
