// Debian's Chromium, headless, for page tests. The machine has no internet:
// background networking, component updates and sync are off, and every host
// name other than loopback fails to resolve (IP literals are not resolved).
import { chromium } from "playwright-core";

export const CHROMIUM = process.env.TALVERN_CHROMIUM || "/usr/bin/chromium";

export const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.*, EXCLUDE [::1]",
];

// Each launch gets a fresh, empty profile folder of its own (Playwright makes
// one per launch and removes it on close).
export async function launchChromium({ args = [], ...options } = {}) {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [...CHROMIUM_ARGS, ...args],
    ...options,
  });
}

// A stand-in for the window shell's bridge object, put in place before any
// page script runs. `answers` maps a command name to its answer (a function of
// the arguments, or a value); `{ reject: text }` makes the command reject.
// get_desk_url and set_desk_url keep one address like the native side does
// (set strips every trailing "/", get gives the default when none is stored).
// Every call is recorded through the exposed function `__bridgeCall`.
export async function installBridge(context, answers = {}, onCall = () => {}) {
  await context.exposeBinding("__bridgeCall", (_source, cmd, args) => onCall(cmd, args));
  await context.addInitScript((answers) => {
    let desk = answers.__desk ?? "";
    const run = (cmd, args) => {
      if (Object.prototype.hasOwnProperty.call(answers, cmd)) {
        const answer = answers[cmd];
        if (answer && typeof answer === "object" && "reject" in answer) throw answer.reject;
        return answer;
      }
      if (cmd === "set_desk_url") {
        desk = String(args?.url ?? "").replace(/\/+$/, "");
        return null;
      }
      if (cmd === "get_desk_url") return desk || "http://127.0.0.1:7461";
      throw `unknown command ${cmd}`;
    };
    window.__WINDOW_SHELL__ = {
      core: {
        invoke: async (cmd, args) => {
          await window.__bridgeCall(cmd, args ?? null);
          return run(cmd, args);
        },
      },
    };
  }, answers);
}
