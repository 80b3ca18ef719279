// Starts the host double in this process, with its control calls and its
// call log. Port 0 (the default) takes a free port; the splash page's default
// desk needs 7461, which only suites that run one at a time may take.
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { startDeskHost } from "../../desk-host/server.mjs";

export const TOP = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
export const DIST = resolve(TOP, "dist");

export async function startHost({ port = 0, seed, dist = DIST, host = "127.0.0.1" } = {}) {
  return startDeskHost({ port, seed, dist, host, control: true, log: true });
}

// A host double used only to serve the built pages from another origin than
// the desk's (as the window serves them from its own scheme).
export async function startPages({ dist = DIST } = {}) {
  return startDeskHost({ port: 0, dist });
}

// Runs a host script as a child process (by default the double itself on a
// free port) and waits for its "listening on" line. `stop()` ends it.
export async function spawnHost({
  script = resolve(TOP, "tests/desk-host/server.mjs"),
  args = ["--port", "0"],
  cwd = TOP,
  env = process.env,
  timeout = 15_000,
} = {}) {
  const { spawn } = await import("node:child_process");
  const child = spawn(process.execPath, [script, ...args], {
    cwd,
    env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  const url = await new Promise((done, fail) => {
    const timer = setTimeout(() => fail(new Error(`host did not start: ${output}`)), timeout);
    const read = (chunk) => {
      output += chunk;
      const m = /listening on (http:\/\/\S+)/.exec(output);
      if (m) {
        clearTimeout(timer);
        done(m[1]);
      }
    };
    child.stdout.on("data", read);
    child.stderr.on("data", read);
    child.on("exit", (code) => {
      clearTimeout(timer);
      fail(new Error(`host exited with ${code}: ${output}`));
    });
  });
  const stop = () =>
    new Promise((done) => {
      if (child.exitCode !== null || child.signalCode !== null) return done();
      child.once("exit", () => done());
      child.kill("SIGTERM");
    });
  return { url, child, stop };
}
