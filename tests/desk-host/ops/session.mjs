// Session, sign-in and the base of the bootstrap document.
import { fail } from "../lib/http.mjs";
import {
  canFor,
  checkPassword,
  hashPassword,
  newId,
  publicUser,
  userByHandle,
  userById,
} from "../lib/state.mjs";

const PRESENCE_MS = 60_000;

function cleanHandle(handle) {
  return String(handle ?? "")
    .trim()
    .replace(/^@/, "");
}

function sessionDoc(ctx) {
  const { state } = ctx;
  const loopback = ctx.fromLoopback ? userById(state, state.loopback_user_id) : null;
  return {
    user: publicUser(ctx.user),
    has_users: state.users.length > 0,
    loopback_user: loopback ? { display: loopback.display } : null,
    gate_required: state.workspace.gate_code !== "",
  };
}

export default {
  name: "session",

  // Seeds: { workspace, users: [{handle, display, role, password}], accounts,
  // loopback_user: handle, invites: [{handle, token}] }.
  seed(state, data) {
    if (data.workspace) Object.assign(state.workspace, data.workspace);
    for (const u of data.users ?? []) {
      state.users.push({
        id: u.id ?? newId("u"),
        handle: cleanHandle(u.handle),
        display: u.display ?? u.handle,
        role: u.role ?? "editor",
        password: u.password ? hashPassword(u.password) : null,
      });
    }
    for (const a of data.accounts ?? []) {
      state.accounts.push({ id: a.id ?? newId("acct"), status: "active", ...a });
    }
    if (state.workspace.active_account_id == null && state.accounts.length > 0) {
      state.workspace.active_account_id = state.accounts[0].id;
    }
    if (data.loopback_user !== undefined) {
      state.loopback_user_id = userByHandle(state, data.loopback_user)?.id ?? null;
    }
    for (const inv of data.invites ?? []) {
      const user = userByHandle(state, inv.handle);
      if (user) state.invites.push({ user_id: user.id, handle: user.handle, token: inv.token });
    }
  },

  routes: [
    {
      op: "session",
      method: "GET",
      path: "/api/session",
      auth: false,
      cors: true, // the splash page's health check comes from another origin
      handler: (ctx) => sessionDoc(ctx),
    },
    {
      op: "signup",
      method: "POST",
      path: "/api/signup",
      auth: false,
      handler(ctx) {
        const { state, body } = ctx;
        if (state.users.length > 0) fail(409, "this desk already has members");
        if (state.workspace.gate_code !== "" && body.gate !== state.workspace.gate_code) {
          fail(403, "wrong gate code");
        }
        const handle = cleanHandle(body.handle);
        if (!handle) fail(400, "handle required");
        if (!body.password) fail(400, "password required");
        const user = {
          id: newId("u"),
          handle,
          display: String(body.display || handle),
          role: "app-admin",
          password: hashPassword(body.password),
        };
        state.users.push(user);
        if (body.workspace_name) state.workspace.name = String(body.workspace_name);
        if (body.account_handle) {
          const account = {
            id: newId("acct"),
            handle: cleanHandle(body.account_handle),
            name: String(body.account_name || body.account_handle),
            status: "active",
          };
          state.accounts.push(account);
          state.workspace.active_account_id = account.id;
        }
        ctx.signIn(user);
        return { ok: true, user: publicUser(user) };
      },
    },
    {
      op: "login",
      method: "POST",
      path: "/api/login",
      auth: false,
      handler(ctx) {
        const user = userByHandle(ctx.state, ctx.body.handle);
        if (!user || !checkPassword(user.password, ctx.body.password)) {
          fail(401, "wrong handle or password");
        }
        ctx.signIn(user);
        return { ok: true, user: publicUser(user) };
      },
    },
    {
      op: "logout",
      method: "POST",
      path: "/api/logout",
      auth: false,
      handler(ctx) {
        ctx.signOut();
        return { ok: true };
      },
    },
    {
      op: "loopback",
      method: "POST",
      path: "/api/loopback-session",
      auth: false,
      handler(ctx) {
        const user = ctx.fromLoopback ? userById(ctx.state, ctx.state.loopback_user_id) : null;
        if (!user) fail(403, "no member for this Mac");
        ctx.signIn(user);
        return { ok: true, user: publicUser(user) };
      },
    },
    {
      op: "claimInvite",
      method: "POST",
      path: "/api/invite/claim",
      auth: false,
      handler(ctx) {
        const { state, body } = ctx;
        const handle = cleanHandle(body.handle).toLowerCase();
        const invite = state.invites.find(
          (i) => i.handle.toLowerCase() === handle && i.token === body.token,
        );
        if (!invite) fail(403, "invite is not valid");
        if (!body.password) fail(400, "password required");
        const user = userById(state, invite.user_id);
        if (!user) fail(403, "invite is not valid");
        user.password = hashPassword(body.password);
        state.invites = state.invites.filter((i) => i !== invite);
        ctx.signIn(user);
        return { ok: true, user: publicUser(user) };
      },
    },
    {
      op: "presence",
      method: "POST",
      path: "/api/presence",
      handler(ctx) {
        const { tab, clip } = ctx.body;
        ctx.state.presence.set(ctx.user.id, { tab, clip, at: Date.now() });
        return { ok: true };
      },
    },
    {
      op: "bootstrap",
      method: "GET",
      path: "/api/bootstrap",
      handler: (ctx) => ctx.host.bootstrapFor(ctx),
    },
  ],

  // The base of every bootstrap; later areas add to it or replace entries.
  bootstrap(state, ctx, doc) {
    const now = Date.now();
    const account =
      state.accounts.find((a) => a.id === state.workspace.active_account_id) ?? undefined;
    const people = [...state.presence.entries()]
      .filter(([, p]) => now - p.at < PRESENCE_MS)
      .map(([id]) => userById(state, id))
      .filter(Boolean)
      .map((u) => ({ display: u.display, handle: u.handle }));
    Object.assign(doc, {
      theme: state.workspace.theme,
      user: publicUser(ctx.user),
      users: state.users.map(publicUser),
      workspace: {
        name: state.workspace.name,
        active_account_id: state.workspace.active_account_id,
      },
      account,
      active_accounts: state.accounts.filter((a) => a.status === "active"),
      accounts: state.accounts,
      can: canFor(ctx.user.role),
      gates: { propose: "needs xAI connection" },
      presence: { people, composer_lock: null, tape_job: null },
      composer: { body: "" },
      clips: [],
      tape_on_file: false,
      connections: [],
      desk: { version: "0.3.0", lan: false, lan_urls: [], public_desk_url: "", desk_url: "" },
    });
  },
};
