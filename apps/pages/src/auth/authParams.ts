export type AuthForm = "signup" | "signin";

export interface AuthParams {
  handle: string | null;
  gate: string | null;
  token: string | null;
  /** The form the address chooses, or null to keep the current one. */
  form: AuthForm | null;
}

/**
 * What the page's address hands the sign-in screen: `handle`, the gate code
 * (`code`, else `gate`) and the invite token (`invite`, else `token`). The
 * token is read last, so an address with both opens the set-password form.
 */
export function readAuthParams(search: string | undefined, hasUsers: boolean): AuthParams {
  const taken: AuthParams = { handle: null, gate: null, token: null, form: null };
  let query: URLSearchParams;
  try {
    query = new URLSearchParams(search ?? "");
  } catch {
    return taken;
  }
  const first = (...keys: string[]) => keys.map((k) => query.get(k)).find((v) => v) ?? null;
  taken.handle = first("handle");
  taken.gate = first("code", "gate");
  if (taken.gate && !hasUsers) taken.form = "signup";
  taken.token = first("invite", "token");
  if (taken.token) taken.form = "signin";
  return taken;
}
