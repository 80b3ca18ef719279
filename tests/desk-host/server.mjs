// The host double: a plain Node HTTP server that speaks the desk host's
// contract from memory. It serves the built pages (dist/) at "/", answers the
// HTTP API under "/api". Only for tests, and only when asked, it offers a
// control interface under "/__control/" and keeps a log of the calls with
// their bodies (sign-in passwords included): any page in any browser on the
// machine may post to the control interface.
//
//   node tests/desk-host/server.mjs [--port N] [--host ADDR] [--dist DIR] [--seed FILE.mjs|.json]
//                                   [--control] [--log]
//
// Port 0 picks a free port; the first line printed names the address.
import { createServer } from "node:http";
import { randomBytes } from "node:crypto";
import { readFileSync, realpathSync, statSync } from "node:fs";
import { dirname, join, resolve, sep } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import {
  DEFAULT_PORT,
  HttpError,
  parseCookies,
  readBody,
  sendFile,
  sendJson,
} from "./lib/http.mjs";
import { buildRoutes, findRoute } from "./lib/router.mjs";
import { holdAnswer, slowAnswers, trickleForever } from "./lib/slow.mjs";
import { baseState, userById } from "./lib/state.mjs";
import { areas as defaultAreas } from "./ops/index.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const TOP = resolve(here, "../..");
export { DEFAULT_PORT };
const COOKIE = "talvern_session";

function isLoopback(address = "") {
  return address === "::1" || address.startsWith("127.") || address.startsWith("::ffff:127.");
}

function clone(value) {
  return value === undefined ? undefined : structuredClone(value);
}

export function createDeskHost(options = {}) {
  const areas = options.areas ?? defaultAreas;
  const routes = buildRoutes(areas);
  const dist = resolve(options.dist ?? join(TOP, "dist"));
  const seeds = (options.seed ? [options.seed] : []).map(clone);
  const control = options.control === true;
  const log = options.log === true;

  const host = {
    state: null,
    calls: [],
    faults: new Map(), // op or "METHOD /path" -> { status, error, ms, times }
    patches: new Map(), // op or "METHOD /path" -> { fields, times }
    raws: new Map(), // op, "METHOD /path" or "*" -> { status, type, text, times }
    redirects: new Map(), // op or "METHOD /path" -> { status, to, times }
    cuts: new Map(), // op or "METHOD /path" -> { times }
    holding: null, // while set, every API request waits for release()
    slow: slowAnswers(), // op or "METHOD /path" -> an answer that trickles or comes late
    server: null,
    port: null,
    url: null,

    reset() {
      const state = baseState();
      for (const area of areas) area.state?.(state);
      host.state = state;
      for (const data of seeds) host.applySeed(data);
      host.faults.clear();
      host.patches.clear();
      host.raws.clear();
      host.redirects.clear();
      host.cuts.clear();
      host.slow.clear();
      host.release();
      host.calls = [];
    },

    applySeed(data) {
      for (const area of areas) area.seed?.(host.state, clone(data));
    },

    // Adds data to the state now and after every later reset.
    seed(data) {
      seeds.push(clone(data));
      host.applySeed(data);
    },

    // Forgets the seeds, so that reset gives the bare state.
    unseed() {
      seeds.length = 0;
    },

    // Makes an operation fail: status 0 drops the connection without an answer.
    fail(op, { status = 500, error = "forced failure", times = Infinity } = {}) {
      host.faults.set(op, { ...host.faults.get(op), status, error, times });
    },

    delay(op, ms, { times = Infinity } = {}) {
      const fault = host.faults.get(op) ?? { times };
      host.faults.set(op, {
        ...fault,
        ms,
        times: fault.status === undefined ? times : fault.times,
      });
    },

    clearFaults() {
      host.faults.clear();
      host.patches.clear();
      host.raws.clear();
      host.redirects.clear();
      host.cuts.clear();
      host.slow.clear();
    },

    // Answers an operation ("*": every API request) with a body that is not
    // JSON, as a captive portal or another server would, once the operation
    // has done its work.
    raw(op, { status = 200, type = "text/html", text = "", times = Infinity } = {}) {
      host.raws.set(op, { status, type, text, times });
    },

    // Sends an operation's request elsewhere before it runs, as a sign-in
    // portal or a proxy in front of the host would: `status` with the
    // address `to` (any address outside /api is the desk's HTML page).
    redirect(op, { status = 302, to = "/sign-in", times = Infinity } = {}) {
      host.redirects.set(op, { status, to, times });
    },

    // Lets an operation do its work, then cuts its answer off after the
    // first bytes, as a host that restarts or a network that fails just then
    // would. (Cut before any byte, a browser sends the request again itself.)
    // A refusal is answered as usual and not counted.
    cut(op, { times = Infinity } = {}) {
      host.cuts.set(op, { times });
    },

    // Answers an operation 200 with its headers, then a blank a second, never ending.
    trickle(op, { times = Infinity } = {}) {
      host.slow.set(op, "trickle", { times });
    },

    // Makes an operation's answer from the state at once but sends it `ms` later.
    late(op, ms, { times = Infinity } = {}) {
      host.slow.set(op, "late", { ms, times });
    },

    // Sets fields of an operation's answer as the real host might get them
    // wrong: a key "a.b" sets b inside a (made an object when it is not one).
    patch(op, fields, { times = Infinity } = {}) {
      host.patches.set(op, { fields: clone(fields), times });
    },

    // Takes every API request and answers none of them until release(); with
    // `op`, only that operation's requests, the first `times` of them. With
    // `made`, a held request does its work at once and only its answer waits,
    // as a host that is slow to answer does.
    hold({ op = null, times = Infinity, made = false } = {}) {
      if (host.holding) return;
      let release;
      const gate = new Promise((done) => (release = done));
      host.holding = { gate, release, op, times, made };
    },

    release() {
      const holding = host.holding;
      host.holding = null;
      holding?.release();
    },

    heldCount() {
      return host.calls.filter((c) => c.held && !c.answered).length;
    },

    clearCalls() {
      host.calls = [];
    },

    callsOf(op) {
      return host.calls.filter((c) => c.op === op || `${c.method} ${c.path}` === op);
    },

    bootstrapFor(ctx) {
      const doc = {};
      for (const area of areas) area.bootstrap?.(host.state, ctx, doc);
      return doc;
    },

    listen(port = options.port ?? DEFAULT_PORT, address = options.host ?? "127.0.0.1") {
      return new Promise((resolveListen, reject) => {
        const server = createServer((req, res) => {
          handle(req, res).catch((err) => {
            if (!res.headersSent) sendJson(res, 500, { error: String(err?.message ?? err) });
            else res.destroy();
          });
        });
        server.once("error", reject);
        server.listen(port, address, () => {
          server.off("error", reject);
          host.server = server;
          host.port = server.address().port;
          host.url = `http://${address.includes(":") ? `[${address}]` : address}:${host.port}`;
          resolveListen(host);
        });
      });
    },

    close() {
      host.release();
      const server = host.server;
      host.server = null;
      if (!server) return Promise.resolve();
      return new Promise((done) => {
        server.close(() => done());
        server.closeAllConnections();
      });
    },
  };

  function faultFor(op, method, path) {
    for (const key of [op, `${method} ${path}`]) {
      const fault = key && host.faults.get(key);
      if (fault && fault.times > 0) return { key, fault };
    }
    return null;
  }

  function patchFor(op, method, path) {
    for (const key of [op, `${method} ${path}`]) {
      const patch = key && host.patches.get(key);
      if (patch && patch.times > 0) {
        patch.times -= 1;
        if (patch.times <= 0) host.patches.delete(key);
        return patch.fields;
      }
    }
    return null;
  }

  function rawFor(op, method, path) {
    for (const key of [op, `${method} ${path}`, "*"]) {
      const raw = key && host.raws.get(key);
      if (raw && raw.times > 0) {
        raw.times -= 1;
        if (raw.times <= 0) host.raws.delete(key);
        return raw;
      }
    }
    return null;
  }

  // Counts one use of the first entry of `map` that a request's keys name.
  function takeFor(map, keys) {
    for (const key of keys) {
      const entry = key && map.get(key);
      if (entry && entry.times > 0) {
        entry.times -= 1;
        if (entry.times <= 0) map.delete(key);
        return entry;
      }
    }
    return null;
  }

  // The status and headers of an answer, and the first byte of a body that
  // never comes whole.
  function cutAnswer(res) {
    res.writeHead(200, { "content-type": "application/json", "content-length": "64" });
    res.write("{", () => res.destroy());
  }

  function applyPatch(answer, fields) {
    const doc = answer !== null && typeof answer === "object" ? answer : {};
    for (const [key, value] of Object.entries(fields)) {
      const parts = key.split(".");
      let at = doc;
      for (const part of parts.slice(0, -1)) {
        if (at[part] === null || typeof at[part] !== "object") at[part] = {};
        at = at[part];
      }
      at[parts.at(-1)] = clone(value);
    }
    return doc;
  }

  function useFault(key, fault) {
    fault.times -= 1;
    if (fault.times <= 0) host.faults.delete(key);
  }

  function makeContext(req, res, url, params, rawBody, body) {
    const cookies = parseCookies(req.headers.cookie);
    const sid = cookies[COOKIE];
    const session = sid ? host.state.sessions.get(sid) : undefined;
    const ctx = {
      req,
      res,
      host,
      state: host.state,
      params,
      query: url.searchParams,
      rawBody,
      body,
      user: session ? userById(host.state, session.user_id) : null,
      fromLoopback: isLoopback(req.socket.remoteAddress),
      headers: {},
      signIn(user) {
        const id = randomBytes(18).toString("base64url");
        host.state.sessions.set(id, {
          id,
          user_id: user.id,
          ip: req.socket.remoteAddress,
          created: new Date().toISOString(),
        });
        ctx.headers["set-cookie"] = `${COOKIE}=${id}; Path=/; HttpOnly; SameSite=Lax`;
        ctx.user = user;
        ctx.sessionId = id;
      },
      signOut() {
        if (sid) host.state.sessions.delete(sid);
        ctx.headers["set-cookie"] = `${COOKIE}=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0`;
        ctx.user = null;
      },
      sessionId: session ? sid : null,
    };
    return ctx;
  }

  async function handleApi(req, res, url) {
    const path = url.pathname;
    const cors = { "access-control-allow-origin": "*" };
    const { route, params, pathMatched } = findRoute(routes, req.method, path);
    const corsHeaders = route?.cors ? cors : {};
    if (req.method === "OPTIONS" && route === null && pathMatched) {
      res.writeHead(204, { ...cors, "access-control-allow-methods": "GET, POST" });
      return res.end();
    }
    const rawBody = await readBody(req);
    const op = route?.op ?? null;
    const contentType = req.headers["content-type"] ?? null;
    const call = {
      op,
      method: req.method,
      path,
      query: Object.fromEntries(url.searchParams),
      headers: {
        "content-type": contentType,
        "x-filename": req.headers["x-filename"] ?? null,
        origin: req.headers.origin ?? null,
        cookie: Boolean(req.headers.cookie),
      },
      body: route?.raw ? null : rawBody.length ? rawBody.toString("utf8") : null,
      bytes: rawBody.length,
      at: Date.now(),
    };
    if (log) host.calls.push(call);
    const holding = host.holding;
    // The gate an answer made at once waits at before it is sent.
    let madeGate = null;
    if (holding && holding.times > 0 && (holding.op === null || holding.op === op || holding.op === `${req.method} ${path}`)) {
      holding.times -= 1;
      call.held = true;
      if (holding.made) madeGate = holding.gate;
      else await holding.gate;
    }
    res.once("close", () => (call.answered = true));
    // True when the answer may still be sent.
    const answerWhenReleased = async () => {
      if (!madeGate) return true;
      await madeGate;
      return !res.destroyed;
    };

    const keys = [op, `${req.method} ${path}`];
    if (host.slow.take(keys, "trickle")) return trickleForever(res);

    for (const key of keys) {
      const redirect = key && host.redirects.get(key);
      if (!redirect || redirect.times <= 0) continue;
      redirect.times -= 1;
      if (redirect.times <= 0) host.redirects.delete(key);
      res.writeHead(redirect.status, { location: redirect.to, ...corsHeaders });
      return res.end();
    }

    const found = faultFor(op, req.method, path);
    if (found) {
      useFault(found.key, found.fault);
      // A held answer ends early when the caller gives up or the double closes.
      if (found.fault.ms) {
        await new Promise((r) => {
          const timer = setTimeout(r, found.fault.ms);
          res.once("close", () => r(clearTimeout(timer)));
        });
        if (res.destroyed) return;
      }
      if (found.fault.status === 0) return res.destroy();
      if (found.fault.status !== undefined) {
        return sendJson(res, found.fault.status, { error: found.fault.error }, corsHeaders);
      }
    }

    if (!route) {
      const status = pathMatched ? 405 : 404;
      return sendJson(res, status, {
        error: pathMatched ? "method not allowed" : "no such operation",
      });
    }

    let body = {};
    if (!route.raw && rawBody.length > 0) {
      try {
        body = JSON.parse(rawBody.toString("utf8"));
      } catch {
        return sendJson(res, 400, { error: "body is not JSON" }, corsHeaders);
      }
      if (body === null || typeof body !== "object" || Array.isArray(body)) {
        return sendJson(res, 400, { error: "body is not a JSON object" }, corsHeaders);
      }
    }
    const ctx = makeContext(req, res, url, params, rawBody, body);
    if (route.auth !== false && !ctx.user) {
      return sendJson(res, 401, { error: "sign in first" }, corsHeaders);
    }
    try {
      let result = await route.handler(ctx);
      if (res.headersSent || res.writableEnded) return;
      // The work is done; only its answer is lost.
      if (takeFor(host.cuts, keys)) return cutAnswer(res);
      const raw = rawFor(op, req.method, path);
      if (raw) {
        res.writeHead(raw.status, { "content-type": raw.type, ...corsHeaders, ...ctx.headers });
        return res.end(raw.text);
      }
      const fields = patchFor(op, req.method, path);
      if (fields) result = applyPatch(structuredClone(result ?? {}), fields);
      const late = host.slow.take(keys, "late");
      if (late || madeGate) result = structuredClone(result ?? {});
      if (late && !(await holdAnswer(res, late.ms))) return;
      if (!(await answerWhenReleased())) return;
      sendJson(res, 200, result ?? {}, { ...corsHeaders, ...ctx.headers });
    } catch (err) {
      if (res.headersSent) return res.destroy();
      if (err instanceof HttpError) {
        if (!(await answerWhenReleased())) return;
        return sendJson(
          res,
          err.status,
          { error: err.message },
          { ...corsHeaders, ...ctx.headers },
        );
      }
      throw err;
    }
  }

  async function handleControl(req, res, url) {
    const what = url.pathname.slice("/__control/".length);
    const raw = await readBody(req);
    let body = {};
    try {
      body = raw.length ? JSON.parse(raw.toString("utf8")) : {};
    } catch {
      return sendJson(res, 400, { error: "body is not JSON" });
    }
    switch (`${req.method} ${what}`) {
      case "POST reset":
        host.reset();
        return sendJson(res, 200, { ok: true });
      case "POST unseed":
        host.unseed();
        host.reset();
        return sendJson(res, 200, { ok: true });
      case "POST seed":
        host.seed(body);
        return sendJson(res, 200, { ok: true });
      case "POST fail":
        host.fail(body.op, body);
        return sendJson(res, 200, { ok: true });
      case "POST delay":
        host.delay(body.op, body.ms, body);
        return sendJson(res, 200, { ok: true });
      case "POST patch":
        host.patch(body.op, body.fields ?? {}, body);
        return sendJson(res, 200, { ok: true });
      case "POST raw":
        host.raw(body.op, body);
        return sendJson(res, 200, { ok: true });
      case "POST redirect":
        host.redirect(body.op, body);
        return sendJson(res, 200, { ok: true });
      case "POST hold":
        host.hold(body);
        return sendJson(res, 200, { ok: true });
      case "POST release":
        host.release();
        return sendJson(res, 200, { ok: true });
      case "POST cut":
        host.cut(body.op, body);
        return sendJson(res, 200, { ok: true });
      case "POST trickle":
        host.trickle(body.op, body);
        return sendJson(res, 200, { ok: true });
      case "POST late":
        host.late(body.op, body.ms, body);
        return sendJson(res, 200, { ok: true });
      case "POST clear":
        host.clearFaults();
        return sendJson(res, 200, { ok: true });
      case "GET calls":
        return sendJson(res, 200, { calls: host.calls });
      case "DELETE calls":
        host.clearCalls();
        return sendJson(res, 200, { ok: true });
      case "POST stop":
        sendJson(res, 200, { ok: true });
        res.on("finish", () => host.close());
        return;
      default:
        return sendJson(res, 404, { error: "no such control" });
    }
  }

  function handleStatic(req, res, url) {
    if (req.method !== "GET" && req.method !== "HEAD") {
      return sendJson(res, 405, { error: "method not allowed" });
    }
    let rel;
    try {
      rel = decodeURIComponent(url.pathname);
    } catch {
      return sendJson(res, 400, { error: "bad path" });
    }
    const file = resolve(dist, "." + rel);
    const inside = file === dist || file.startsWith(dist + sep);
    if (inside && !rel.endsWith("/")) {
      try {
        if (statSync(file).isFile() && realpathSync(file).startsWith(realpathSync(dist) + sep)) {
          return sendFile(req, res, file, { "cache-control": "no-cache" });
        }
      } catch {
        // not a file: fall through
      }
    }
    if (rel.startsWith("/assets/") || rel.startsWith("/brand/")) {
      return sendJson(res, 404, { error: "not found" });
    }
    // Every other address is the desk web UI's page.
    return sendFile(req, res, join(dist, "index.html"), { "cache-control": "no-cache" });
  }

  async function handle(req, res) {
    // Repeated slashes count as one: a desk address typed with a trailing "/"
    // asks for "//api/session".
    const url = new URL(
      "http://desk.invalid" + (req.url.startsWith("/") ? req.url : "/" + req.url),
    );
    url.pathname = url.pathname.replace(/\/{2,}/g, "/");
    if (url.pathname.startsWith("/__control/") && control) {
      return handleControl(req, res, url);
    }
    if (url.pathname === "/api" || url.pathname.startsWith("/api/")) {
      try {
        return await handleApi(req, res, url);
      } catch (err) {
        if (err instanceof HttpError && !res.headersSent) {
          return sendJson(res, err.status, { error: err.message });
        }
        throw err;
      }
    }
    return handleStatic(req, res, url);
  }

  host.reset();
  return host;
}

export async function startDeskHost(options = {}) {
  const host = createDeskHost(options);
  await host.listen(options.port ?? DEFAULT_PORT, options.host ?? "127.0.0.1");
  return host;
}

async function loadSeed(file) {
  if (file.endsWith(".json")) return JSON.parse(readFileSync(file, "utf8"));
  return (await import(pathToFileURL(resolve(file)).href)).default;
}

function parseArgs(argv) {
  const out = {};
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === "--port") out.port = Number(value());
    else if (arg === "--host") out.host = value();
    else if (arg === "--dist") out.dist = value();
    else if (arg === "--seed") out.seedFile = value();
    else if (arg === "--control") out.control = true;
    else if (arg === "--log") out.log = true;
    else throw new Error(`unknown option ${arg}`);
  }
  if (
    out.port !== undefined &&
    !(Number.isInteger(out.port) && out.port >= 0 && out.port < 65536)
  ) {
    throw new Error("--port needs a number from 0 to 65535");
  }
  return out;
}

export async function main(argv = process.argv.slice(2), defaults = {}) {
  let opts;
  try {
    opts = { ...defaults, ...parseArgs(argv) };
  } catch (err) {
    console.error(`desk-host: ${err.message}`);
    process.exit(2);
  }
  if (opts.seedFile) opts.seed = await loadSeed(opts.seedFile);
  const host = await startDeskHost(opts);
  console.log(`desk-host listening on ${host.url}`);
  const stop = () => host.close().then(() => process.exit(0));
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
  host.server.on("close", () => process.exit(0));
  return host;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((err) => {
    console.error(`desk-host: ${err.message}`);
    process.exit(1);
  });
}
