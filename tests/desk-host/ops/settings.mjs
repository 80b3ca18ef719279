// Connections, cloud settings, workspace name and theme, backups and desk
// sharing of the host double. Stored cloud settings never come back: no
// answer, error text or bootstrap carries them.
//
// Seed keys (under `settings`): connections ({ id: status } for the built-in
// ones), lan, public_desk_url, cloud (stored keys).
import { DEFAULT_PORT, fail } from "../lib/http.mjs";
import { canFor, newId } from "../lib/state.mjs";

export const THEMES = ["midnight", "paper", "studio"];
export const CLOUD_KEYS = [
  "DATABASE_URL",
  "R2_ACCOUNT_ID",
  "R2_ACCESS_KEY_ID",
  "R2_SECRET_ACCESS_KEY",
  "R2_BUCKET",
];
const R2_KEYS = CLOUD_KEYS.slice(1);
// An address on the private network, as data only: nothing connects to it.
export const LAN_URL = `http://192.168.1.20:${DEFAULT_PORT}`;

const BUILT_IN = [
  {
    id: "xai",
    label: "xAI · Grok",
    kind: "model",
    status: "needs-auth",
    use: "Grammar, compose and the agent",
  },
  {
    id: "x",
    label: "X",
    kind: "platform",
    status: "paused",
    use: "Where Send to X posts",
  },
  {
    id: "grabien",
    label: "Grabien",
    kind: "web",
    status: "connected",
    detail: "Clip downloads for sync",
  },
  {
    id: "dvr",
    label: "DVR folder",
    kind: "folder",
    status: "connected",
    detail: "var/dvr",
  },
  {
    id: "neon",
    label: "Neon Postgres",
    kind: "platform",
    status: "needs-auth",
    use: "The desk's database",
  },
  {
    id: "r2",
    label: "Cloudflare R2",
    kind: "platform",
    status: "needs-auth",
    use: "Media bucket",
  },
];

function may(ctx, ...any) {
  const can = canFor(ctx.user.role);
  if (!any.some((what) => can[what]))
    fail(403, `your role may not change ${any[0]}`);
}

// The desk's own address as others reach it.
export function deskUrl(ctx) {
  const share = ctx.state.share;
  if (share.public_desk_url) return share.public_desk_url;
  if (share.lan) return LAN_URL;
  return `http://${ctx.req.headers.host ?? `127.0.0.1:${DEFAULT_PORT}`}`;
}

export function deskInfo(ctx) {
  const { share } = ctx.state;
  const url = deskUrl(ctx);
  return {
    version: "0.3.0",
    public_desk_url: share.public_desk_url,
    lan: share.lan,
    lan_urls: share.lan ? [LAN_URL] : [],
    desk_url: share.lan
      ? LAN_URL
      : `http://${ctx.req.headers.host ?? `127.0.0.1:${DEFAULT_PORT}`}`,
    download_url: `${url}/download/TALVERN.zip`,
  };
}

export function gateOpen(state) {
  return state.connections.find((c) => c.id === "xai")?.status === "connected";
}

function connectionOf(ctx) {
  const c = ctx.state.connections.find(
    (each) => String(each.id) === ctx.params.id,
  );
  if (!c) fail(404, "no such connection");
  return c;
}

function publicConnection(c) {
  const { id, label, status, phase, detail, use, custom } = c;
  return { id, label, status, phase, detail, use, custom: Boolean(custom) };
}

// What the host's tests of the two cloud connections say; never the values.
function testNeon(cloud) {
  if (cloud.DATABASE_URL === "")
    return { ok: false, error: "DATABASE_URL is not set" };
  if (!/^postgres(ql)?:\/\/[^\s]+$/.test(cloud.DATABASE_URL)) {
    return { ok: false, error: "DATABASE_URL is not a postgresql:// address" };
  }
  return { ok: true, error: "" };
}

function testR2(cloud) {
  const missing = R2_KEYS.filter((key) => cloud[key] === "");
  if (missing.length > 0)
    return { ok: false, error: `missing ${missing.join(", ")}` };
  return { ok: true, error: "" };
}

function snapshot(state) {
  return {
    workspace: { name: state.workspace.name, theme: state.workspace.theme },
    users: state.users.map(({ id, handle, display, role }) => ({
      id,
      handle,
      display,
      role,
    })),
    accounts: state.accounts.map((a) => ({ ...a })),
    drafts: (state.desk?.clips ?? []).map((clip) => ({
      path: clip.path,
      draft: clip.draft,
    })),
    tapes: (state.desk?.clips ?? [])
      .filter((clip) => clip.tape)
      .map((clip) => ({ path: clip.path, cues: clip.tape })),
  };
}

export default {
  name: "settings",

  state(state) {
    state.connections = BUILT_IN.map((c) => ({ ...c }));
    state.cloud = {
      DATABASE_URL: "",
      R2_ACCOUNT_ID: "",
      R2_ACCESS_KEY_ID: "",
      R2_SECRET_ACCESS_KEY: "",
      R2_BUCKET: "talvern-media",
    };
    state.share = { lan: false, public_desk_url: "" };
    state.backups = [];
  },

  seed(state, data) {
    const seed = data.settings;
    if (!seed) return;
    for (const [id, status] of Object.entries(seed.connections ?? {})) {
      const c = state.connections.find((each) => each.id === id);
      if (c) c.status = status;
    }
    if (seed.lan !== undefined) state.share.lan = Boolean(seed.lan);
    if (seed.public_desk_url !== undefined)
      state.share.public_desk_url = seed.public_desk_url;
    Object.assign(state.cloud, seed.cloud ?? {});
  },

  routes: [
    {
      op: "addConnection",
      method: "POST",
      path: "/api/connections",
      handler(ctx) {
        may(ctx, "connections", "app");
        const text = (key) => String(ctx.body[key] ?? "").trim();
        if (text("label") === "") fail(400, "label required");
        const kind = ["web", "folder", "model", "platform", "other"].includes(
          ctx.body.kind,
        )
          ? ctx.body.kind
          : "other";
        const c = {
          id: newId("conn"),
          label: text("label"),
          kind,
          status: "paused",
          detail: kind === "folder" ? text("path") : text("url"),
          use: text("notes"),
          custom: true,
        };
        ctx.state.connections.push(c);
        return { ok: true, connection: publicConnection(c) };
      },
    },
    {
      op: "connection",
      method: "POST",
      path: "/api/connections/:id",
      handler(ctx) {
        may(ctx, "connections");
        const c = connectionOf(ctx);
        const { action } = ctx.body;
        if (action === "disconnect") c.status = "paused";
        else if (action === "connect") {
          if (c.id === "neon" && testNeon(ctx.state.cloud).ok !== true)
            fail(409, "save DATABASE_URL first");
          if (c.id === "r2" && testR2(ctx.state.cloud).ok !== true)
            fail(409, "save the R2 keys first");
          c.status = "connected";
        } else fail(400, "action is connect or disconnect");
        return { ok: true, connection: publicConnection(c) };
      },
    },
    {
      op: "deleteConnection",
      method: "POST",
      path: "/api/connections/:id/delete",
      handler(ctx) {
        may(ctx, "connections", "app");
        const c = connectionOf(ctx);
        if (!c.custom) fail(409, "only connections you added can be deleted");
        ctx.state.connections = ctx.state.connections.filter(
          (each) => each !== c,
        );
        return { ok: true };
      },
    },
    {
      op: "cloudSettings",
      method: "GET",
      path: "/api/settings/cloud",
      handler(ctx) {
        may(ctx, "app");
        // Only whether each key is set.
        const set = Object.fromEntries(
          CLOUD_KEYS.map((key) => [key, ctx.state.cloud[key] !== ""]),
        );
        return {
          set: {
            ...set,
            TALVERN_GATE_CODE: ctx.state.workspace.gate_code !== "",
          },
        };
      },
    },
    {
      op: "saveCloud",
      method: "POST",
      path: "/api/settings/cloud",
      handler(ctx) {
        may(ctx, "app");
        const { state, body } = ctx;
        const keys = Object.keys(body);
        if (keys.length === 1 && keys[0] === "TALVERN_GATE_CODE") {
          // The gate alone: an empty code opens new workspaces to anyone.
          state.workspace.gate_code = String(
            body.TALVERN_GATE_CODE ?? "",
          ).trim();
          return { ok: true };
        }
        // In the whole form an empty value keeps what is stored.
        for (const key of CLOUD_KEYS) {
          const value = typeof body[key] === "string" ? body[key].trim() : "";
          if (value !== "") state.cloud[key] = value;
        }
        const gate =
          typeof body.TALVERN_GATE_CODE === "string"
            ? body.TALVERN_GATE_CODE.trim()
            : "";
        if (gate !== "") state.workspace.gate_code = gate;
        const tests = { neon: testNeon(state.cloud), r2: testR2(state.cloud) };
        for (const id of ["neon", "r2"]) {
          const c = state.connections.find((each) => each.id === id);
          if (c)
            c.status = tests[id].ok
              ? "connected"
              : state.cloud[id === "neon" ? "DATABASE_URL" : "R2_ACCESS_KEY_ID"]
                ? "error"
                : "needs-auth";
        }
        return { ok: true, tests };
      },
    },
    {
      op: "saveWorkspace",
      method: "POST",
      path: "/api/workspace",
      handler(ctx) {
        const { state, body } = ctx;
        if (body.theme !== undefined) {
          if (!THEMES.includes(body.theme)) fail(400, "unknown theme");
          state.workspace.theme = body.theme;
        }
        if (body.name !== undefined) {
          may(ctx, "app");
          const name = String(body.name).trim();
          if (name === "") fail(400, "workspace name required");
          state.workspace.name = name;
        }
        return { ok: true };
      },
    },
    {
      op: "deskShare",
      method: "POST",
      path: "/api/desk/share",
      handler(ctx) {
        may(ctx, "app");
        const { share } = ctx.state;
        if (ctx.body.lan !== undefined) share.lan = ctx.body.lan === true;
        if (ctx.body.public_desk_url !== undefined) {
          const url = String(ctx.body.public_desk_url)
            .trim()
            .replace(/\/+$/, "");
          if (url !== "" && !/^https:\/\/[^\s/]+/.test(url))
            fail(400, "a public desk URL starts with https://");
          share.public_desk_url = url;
        }
        return { ok: true, desk: deskInfo(ctx) };
      },
    },
    {
      op: "desk",
      method: "GET",
      path: "/api/desk",
      handler: (ctx) => ({ desk: deskInfo(ctx) }),
    },
    {
      op: "backups",
      method: "GET",
      path: "/api/backup",
      handler(ctx) {
        may(ctx, "app");
        return {
          backups: ctx.state.backups.map(({ id, bytes, created }) => ({
            id,
            bytes,
            created,
          })),
        };
      },
    },
    {
      op: "createBackup",
      method: "POST",
      path: "/api/backup",
      handler(ctx) {
        may(ctx, "app");
        const data = JSON.stringify(snapshot(ctx.state));
        const backup = {
          id: newId("bk"),
          bytes: Buffer.byteLength(data),
          created: new Date().toISOString(),
          data,
        };
        ctx.state.backups.push(backup);
        return {
          ok: true,
          backup: {
            id: backup.id,
            bytes: backup.bytes,
            created: backup.created,
          },
        };
      },
    },
    {
      op: "restoreBackup",
      method: "POST",
      path: "/api/backup/restore",
      handler(ctx) {
        may(ctx, "app");
        const backup = ctx.state.backups.find((b) => b.id === ctx.body.id);
        if (!backup) fail(404, "no such backup");
        const saved = JSON.parse(backup.data);
        Object.assign(ctx.state.workspace, saved.workspace);
        for (const { path, draft } of saved.drafts) {
          const clip = ctx.state.desk?.clips.find((each) => each.path === path);
          if (clip) clip.draft = draft;
        }
        return { ok: true };
      },
    },
  ],

  bootstrap(state, ctx, doc) {
    doc.connections = state.connections.map(publicConnection);
    doc.desk = deskInfo(ctx);
    doc.gates = {
      ...doc.gates,
      propose: gateOpen(state) ? "open" : "needs xAI connection",
    };
  },
};
