// Posting accounts and members of the host double, with the role rules the
// host enforces (403 for what a role may not do), and invites with one-time
// tokens whose text carries a join link.
import { randomBytes } from "node:crypto";
import { fail } from "../lib/http.mjs";
import {
  canFor,
  hashPassword,
  newId,
  publicUser,
  ROLES,
  userById,
} from "../lib/state.mjs";
import { deskUrl } from "./settings.mjs";

const NEW_MEMBER_ROLES = ["operator", "editor", "viewer"];

function may(ctx, what) {
  if (!canFor(ctx.user.role)[what])
    fail(403, `your role may not manage ${what}`);
}

function accountOf(ctx) {
  const account = ctx.state.accounts.find(
    (a) => String(a.id) === ctx.params.id,
  );
  if (!account) fail(404, "no such posting account");
  return account;
}

function memberOf(ctx, id = ctx.params.id) {
  const user =
    userById(ctx.state, id) ?? ctx.state.users.find((u) => u.handle === id);
  if (!user) fail(404, "no such member");
  return user;
}

const admins = (state) => state.users.filter((u) => u.role === "app-admin");

function cleanHandle(handle) {
  return String(handle ?? "")
    .trim()
    .replace(/^@/, "");
}

function endSessions(state, userId) {
  for (const [sid, session] of state.sessions) {
    if (session.user_id === userId) state.sessions.delete(sid);
  }
}

// One live invite per member: a second copy gives the same link until it is
// claimed or reset.
function inviteFor(state, user, reset) {
  if (reset) state.invites = state.invites.filter((i) => i.user_id !== user.id);
  let invite = state.invites.find((i) => i.user_id === user.id);
  if (!invite) {
    invite = {
      user_id: user.id,
      handle: user.handle,
      token: randomBytes(18).toString("base64url"),
    };
    state.invites.push(invite);
  }
  return invite;
}

function joinLink(ctx, fields) {
  const query = new URLSearchParams({ desk: deskUrl(ctx), ...fields });
  return `talvern://join?${query}`;
}

export default {
  name: "accounts",

  routes: [
    {
      op: "saveAccount",
      method: "POST",
      path: "/api/accounts",
      handler(ctx) {
        may(ctx, "accounts");
        const handle = cleanHandle(ctx.body.handle);
        if (handle === "") fail(400, "X handle required");
        const taken = ctx.state.accounts.some(
          (a) => String(a.handle ?? "").toLowerCase() === handle.toLowerCase(),
        );
        if (taken) fail(409, `@${handle} is already a posting account`);
        const account = {
          id: newId("acct"),
          handle,
          name: String(ctx.body.name ?? "").trim() || handle,
          status: "active",
        };
        ctx.state.accounts.push(account);
        ctx.state.workspace.active_account_id ??= account.id;
        return { ok: true, account };
      },
    },
    {
      op: "accountStatus",
      method: "POST",
      path: "/api/accounts/:id/status",
      handler(ctx) {
        may(ctx, "accounts");
        const account = accountOf(ctx);
        const { status } = ctx.body;
        if (status !== "active" && status !== "inactive")
          fail(400, "status is active or inactive");
        account.status = status;
        return { ok: true, account };
      },
    },
    {
      op: "deleteAccount",
      method: "POST",
      path: "/api/accounts/:id/delete",
      handler(ctx) {
        may(ctx, "accounts");
        const { state } = ctx;
        const account = accountOf(ctx);
        if (state.accounts.length <= 1)
          fail(409, "the desk keeps at least one posting account");
        state.accounts = state.accounts.filter((a) => a !== account);
        if (state.workspace.active_account_id === account.id) {
          state.workspace.active_account_id =
            state.accounts.find((a) => a.status === "active")?.id ?? null;
        }
        return { ok: true };
      },
    },
    {
      op: "createUser",
      method: "POST",
      path: "/api/users",
      handler(ctx) {
        may(ctx, "members");
        const { state, body } = ctx;
        const handle = cleanHandle(body.handle);
        if (handle === "") fail(400, "handle required");
        if (
          state.users.some(
            (u) => u.handle.toLowerCase() === handle.toLowerCase(),
          )
        ) {
          fail(409, `@${handle} is already a member`);
        }
        const role = body.role ?? "editor";
        if (!NEW_MEMBER_ROLES.includes(role))
          fail(400, "new members join as operator, editor or viewer");
        const password =
          typeof body.password === "string" && body.password.trim() !== "";
        const user = {
          id: newId("u"),
          handle,
          display: String(body.display ?? "").trim() || handle,
          role,
          password: password ? hashPassword(body.password) : null,
        };
        state.users.push(user);
        return { ok: true, user: publicUser(user) };
      },
    },
    {
      op: "setRole",
      method: "POST",
      path: "/api/users/:id/role",
      handler(ctx) {
        may(ctx, "members");
        const user = memberOf(ctx);
        const { role } = ctx.body;
        if (!ROLES.includes(role)) fail(400, "unknown role");
        if (
          user.role === "app-admin" &&
          role !== "app-admin" &&
          admins(ctx.state).length <= 1
        ) {
          fail(409, "the desk needs an app-admin");
        }
        user.role = role;
        return { ok: true, user: publicUser(user) };
      },
    },
    {
      op: "updateUser",
      method: "POST",
      path: "/api/users/:id/update",
      handler(ctx) {
        const user = memberOf(ctx);
        if (user.id !== ctx.user.id) may(ctx, "members");
        if (
          typeof ctx.body.display === "string" &&
          ctx.body.display.trim() !== ""
        ) {
          user.display = ctx.body.display.trim();
        }
        return { ok: true, user: publicUser(user) };
      },
    },
    {
      op: "deleteUser",
      method: "POST",
      path: "/api/users/:id/delete",
      handler(ctx) {
        may(ctx, "members");
        const { state } = ctx;
        const user = memberOf(ctx);
        if (user.id === ctx.user.id) fail(409, "you cannot delete yourself");
        if (user.role === "app-admin" && admins(state).length <= 1) {
          fail(409, "the desk needs an app-admin");
        }
        state.users = state.users.filter((u) => u !== user);
        state.invites = state.invites.filter((i) => i.user_id !== user.id);
        endSessions(state, user.id);
        if (state.loopback_user_id === user.id) state.loopback_user_id = null;
        return { ok: true };
      },
    },
    {
      op: "setPassword",
      method: "POST",
      path: "/api/password",
      handler(ctx) {
        const user = memberOf(ctx, ctx.body.user_id);
        if (user.id !== ctx.user.id) may(ctx, "members");
        const { password } = ctx.body;
        if (typeof password !== "string" || password.trim() === "")
          fail(400, "password required");
        user.password = hashPassword(password);
        return { ok: true };
      },
    },
    {
      op: "invitePack",
      method: "POST",
      path: "/api/invite",
      handler(ctx) {
        may(ctx, "members");
        const { state, body } = ctx;
        const workspace = state.workspace.name || "the desk";
        if (body.user_id === undefined) {
          return {
            text: `Join ${workspace} on TALVERN. Install the Mac app, then open ${joinLink(ctx, {})}. Ask an app-admin for your own sign-in link.`,
          };
        }
        const user = memberOf(ctx, body.user_id);
        if (body.reset === true) {
          // A new sign-in: the old link and password stop working.
          user.password = null;
          endSessions(state, user.id);
        }
        const invite = inviteFor(state, user, body.reset === true);
        const link = joinLink(ctx, {
          handle: user.handle,
          invite: invite.token,
        });
        return {
          text: `${user.display}, you are invited to ${workspace} on TALVERN as @${user.handle}. Open this one-time link on your Mac to set your password: ${link}`,
          handle: user.handle,
        };
      },
    },
  ],
};
