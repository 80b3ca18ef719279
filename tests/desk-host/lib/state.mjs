// The double's in-memory state: a base that every area shares (workspace,
// members, posting accounts, sign-ins), extended by each area's own `state`.
import { pbkdf2Sync, randomBytes, timingSafeEqual } from "node:crypto";

let counter = 0;

// Opaque ids that need no escaping in a path segment.
export function newId(prefix = "id") {
  counter += 1;
  return `${prefix}_${Date.now().toString(36)}${counter.toString(36)}`;
}

export function hashPassword(password) {
  const salt = randomBytes(16);
  const hash = pbkdf2Sync(String(password), salt, 1000, 32, "sha256");
  return `pbkdf2$${salt.toString("hex")}$${hash.toString("hex")}`;
}

export function checkPassword(stored, password) {
  if (typeof stored !== "string" || typeof password !== "string") return false;
  const [, salt, hash] = stored.split("$");
  if (!salt || !hash) return false;
  const got = pbkdf2Sync(password, Buffer.from(salt, "hex"), 1000, 32, "sha256");
  const want = Buffer.from(hash, "hex");
  return got.length === want.length && timingSafeEqual(got, want);
}

export function baseState() {
  return {
    workspace: { name: "", active_account_id: null, theme: "midnight", gate_code: "" },
    users: [], // { id, handle, display, role, password: hash or null }
    accounts: [], // { id, handle, name, status }
    sessions: new Map(), // sid -> { id, user_id, ip, created }
    invites: [], // { user_id, handle, token }
    loopback_user_id: null,
    presence: new Map(), // user_id -> { tab, clip, at }
  };
}

export const ROLES = ["app-admin", "operator", "editor", "viewer"];

export function canFor(role) {
  const admin = role === "app-admin";
  const operator = admin || role === "operator";
  return {
    accounts: operator,
    members: admin,
    connections: operator,
    app: admin,
    monitors: operator,
    ops: operator,
  };
}

export function publicUser(user) {
  if (!user) return null;
  const { id, handle, display, role } = user;
  return { id, handle, display, role };
}

export function userById(state, id) {
  return state.users.find((u) => u.id === id) ?? null;
}

export function userByHandle(state, handle) {
  const want = String(handle ?? "")
    .trim()
    .replace(/^@/, "")
    .toLowerCase();
  return state.users.find((u) => u.handle.toLowerCase() === want) ?? null;
}
