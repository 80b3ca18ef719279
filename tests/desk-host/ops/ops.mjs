// The Monitors and Ops tabs' operations of the host double: monitors, the ops
// document, the live log, the fixed diagnostic probes and the desk's sign-ins.
// Probes answer canned text from a table: nothing here ever runs a program.
import { createHash } from "node:crypto";
import { DEFAULT_PORT, fail } from "../lib/http.mjs";
import { canFor, userById } from "../lib/state.mjs";

const MINUTE = 60_000;
const LOG_KEEP = 1000;

// The probe ids the tab offers, each with the answer a real host might give.
export const PROBES = {
  "ffmpeg-version": () => ({
    stdout:
      "ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024 the FFmpeg developers\n",
    stderr: "",
  }),
  "node-version": () => ({ stdout: `${process.version}\n`, stderr: "" }),
  "disk-var": () => ({
    stdout:
      "Filesystem      Size  Used Avail Use% Mounted on\n/dev/disk3s5    460G  212G  248G  47% /\n",
    stderr: "",
  }),
  "stt-cache": () => ({
    stdout: "",
    stderr: "ls: .cache/whisper-cpp: No such file or directory\n",
  }),
  "host-pid": () => ({ stdout: `${process.pid}\n`, stderr: "" }),
};

// Folder ids that the application's open_folder knows.
export const FOLDERS = [
  "product",
  "var",
  "logs",
  "cuts",
  "tapes",
  "uploads",
  "downloads",
  "stt-cache",
];

function demoMonitors(now) {
  return [
    {
      id: "grabien-watch",
      label: "Grabien watch",
      phase: "live",
      enabled: true,
      running: false,
      last_error: "",
      last_result: { clips: 3 },
      // Half a minute short of 20 minutes, so the page reads "20m ago" for a while.
      last_run: new Date(now - 20 * MINUTE + 30_000).toISOString(),
    },
    {
      id: "x-resume",
      label: "X resume",
      phase: "setup",
      enabled: false,
      running: false,
    },
    {
      id: "cache-sweep",
      label: "Cache sweep",
      phase: "hidden",
      enabled: true,
      running: false,
    },
  ];
}

function log(state, level, msg) {
  state.ops.logs.push({ t: new Date().toISOString(), level, msg });
  if (state.ops.logs.length > LOG_KEEP)
    state.ops.logs.splice(0, state.ops.logs.length - LOG_KEEP);
}

function need(ctx, what) {
  if (!canFor(ctx.user?.role)[what]) fail(403, "operator or app-admin only");
}

// A sign-in's id in the list is a digest of its cookie, never the cookie itself.
function publicSessionId(sid) {
  return `s_${createHash("sha256").update(sid).digest("hex").slice(0, 12)}`;
}

function isLoopback(ip = "") {
  return ip === "::1" || ip.startsWith("127.") || ip.startsWith("::ffff:127.");
}

function sessionRows(ctx) {
  const rows = [];
  for (const [sid, s] of ctx.state.sessions) {
    const user = userById(ctx.state, s.user_id);
    if (!user) continue;
    rows.push({
      id: publicSessionId(sid),
      display: user.display,
      handle: user.handle,
      ip: isLoopback(s.ip) ? "" : (s.ip ?? ""),
      current: sid === ctx.sessionId,
    });
  }
  return rows;
}

function opsDoc(ctx) {
  const { state, host } = ctx;
  // The library and models come from the other areas, through the bootstrap they build.
  const boot = host.bootstrapFor(ctx);
  const clips = Array.isArray(boot.clips) ? boot.clips : [];
  const stt = boot.stt ?? {};
  const lib = state.ops.library;
  return {
    host: {
      pid: process.pid,
      bind: `127.0.0.1:${host.port ?? DEFAULT_PORT}`,
      uptime_s: Math.floor((Date.now() - state.ops.started) / 1000),
    },
    tools: {
      node: { version: process.version },
      ffmpeg: { ok: true, version: "5.1.6" },
      whisper: { ok: true },
      ready: true,
    },
    library: {
      clips: clips.length,
      grabien: clips.filter((c) => c.kind === "dvr").length,
      tapes: clips.filter((c) => c.has_tape).length,
      words: lib.words,
      cuts: lib.cuts,
      tape_bytes: lib.tape_bytes,
    },
    stt: {
      level: stt.level,
      levels: stt.levels ?? [],
      download: stt.download ?? { status: "idle" },
    },
    jobs: state.ops.jobs,
    shells: Object.keys(PROBES),
    folders: FOLDERS,
  };
}

export default {
  name: "ops",

  state(state) {
    const now = Date.now();
    state.monitors = demoMonitors(now);
    state.ops = {
      started: now,
      library: { words: 2, cuts: 1, tape_bytes: 3_481_600 },
      jobs: [{ id: "job-1", level: "base", status: "ready" }],
      logs: [],
    };
    log(state, "info", "host double listening");
    log(state, "info", "grabien watch: 3 clips");
  },

  // Seeds: { monitors: [...], ops_jobs: [...], ops_logs: [{t, level, msg}], library: {...} }.
  seed(state, data) {
    if (Array.isArray(data.monitors)) state.monitors = data.monitors;
    if (Array.isArray(data.ops_jobs)) state.ops.jobs = data.ops_jobs;
    if (Array.isArray(data.ops_logs)) state.ops.logs.push(...data.ops_logs);
    if (data.library) Object.assign(state.ops.library, data.library);
  },

  routes: [
    {
      op: "monitors",
      method: "GET",
      path: "/api/monitors",
      handler: (ctx) => ({ monitors: ctx.state.monitors }),
    },
    {
      op: "monitor",
      method: "POST",
      path: "/api/monitors/:id",
      handler(ctx) {
        need(ctx, "monitors");
        const m = ctx.state.monitors.find(
          (x) => String(x.id) === ctx.params.id,
        );
        if (!m || m.phase === "hidden") fail(404, "unknown monitor");
        if (m.phase === "setup") fail(409, `${m.label} is being set up`);
        const action = ctx.body.action;
        if (action === "tick") {
          const clips = (m.last_result?.clips ?? 0) + 1;
          Object.assign(m, {
            last_run: new Date().toISOString(),
            last_result: { clips },
            last_error: "",
          });
          log(ctx.state, "info", `${m.label}: ran once, ${clips} clips`);
        } else if (action === "start") {
          m.enabled = true;
          log(ctx.state, "info", `${m.label}: on`);
        } else if (action === "stop") {
          Object.assign(m, { enabled: false, running: false });
          log(ctx.state, "info", `${m.label}: off`);
        } else {
          fail(400, "unknown action");
        }
        return { ok: true, monitor: m };
      },
    },
    {
      op: "ops",
      method: "GET",
      path: "/api/ops",
      handler(ctx) {
        need(ctx, "ops");
        return opsDoc(ctx);
      },
    },
    {
      op: "opsLogs",
      method: "GET",
      path: "/api/ops/logs",
      handler(ctx) {
        need(ctx, "ops");
        const n = Math.min(
          Math.max(Number.parseInt(ctx.query.get("n") ?? "160", 10) || 160, 1),
          LOG_KEEP,
        );
        return { logs: ctx.state.ops.logs.slice(-n) };
      },
    },
    {
      op: "opsShell",
      method: "POST",
      path: "/api/ops/shell",
      handler(ctx) {
        need(ctx, "ops");
        const id = ctx.body.id;
        const probe =
          typeof id === "string" && Object.hasOwn(PROBES, id)
            ? PROBES[id]
            : null;
        if (!probe) fail(400, "unknown probe");
        log(ctx.state, "info", `probe ${id}`);
        return probe();
      },
    },
    {
      op: "sessions",
      method: "GET",
      path: "/api/sessions",
      handler(ctx) {
        need(ctx, "ops");
        return { sessions: sessionRows(ctx) };
      },
    },
    {
      op: "revokeSession",
      method: "POST",
      path: "/api/sessions/revoke",
      handler(ctx) {
        need(ctx, "ops");
        const sid = [...ctx.state.sessions.keys()].find(
          (k) => publicSessionId(k) === ctx.body.id,
        );
        if (!sid) fail(404, "unknown session");
        ctx.state.sessions.delete(sid);
        log(ctx.state, "warn", `session ${ctx.body.id} revoked`);
        return { ok: true };
      },
    },
    {
      op: "revokeOtherSessions",
      method: "POST",
      path: "/api/sessions/revoke-others",
      handler(ctx) {
        need(ctx, "ops");
        let revoked = 0;
        for (const sid of [...ctx.state.sessions.keys()]) {
          if (sid !== ctx.sessionId) {
            ctx.state.sessions.delete(sid);
            revoked += 1;
          }
        }
        log(ctx.state, "warn", `${revoked} other sessions revoked`);
        return { ok: true, revoked };
      },
    },
  ],

  bootstrap(state, ctx, doc) {
    doc.monitors = state.monitors;
  },
};
