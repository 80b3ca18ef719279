// The Setup tab's forms and their initial values.

export const ROLES = ["app-admin", "operator", "editor", "viewer"] as const;
export const NEW_MEMBER_ROLES = ["operator", "editor", "viewer"] as const;
export const CONNECTION_KINDS = ["web", "folder", "model", "platform", "other"] as const;
export const THEMES = ["midnight", "paper", "studio"] as const;

export interface AccountForm {
  name: string;
  handle: string;
}
export const NEW_ACCOUNT: AccountForm = { name: "", handle: "" };

export interface InviteForm {
  handle: string;
  display: string;
  password: string;
  role: string;
}
export const NEW_INVITE: InviteForm = { handle: "", display: "", password: "", role: "editor" };

export interface ConnectionForm {
  label: string;
  kind: string;
  path: string;
  url: string;
  notes: string;
}
export const NEW_CONNECTION: ConnectionForm = {
  label: "",
  kind: "web",
  path: "",
  url: "",
  notes: "",
};

export interface CloudForm {
  DATABASE_URL: string;
  R2_ACCOUNT_ID: string;
  R2_ACCESS_KEY_ID: string;
  R2_SECRET_ACCESS_KEY: string;
  R2_BUCKET: string;
  TALVERN_GATE_CODE: string;
}
export const NEW_CLOUD: CloudForm = {
  DATABASE_URL: "",
  R2_ACCOUNT_ID: "",
  R2_ACCESS_KEY_ID: "",
  R2_SECRET_ACCESS_KEY: "",
  R2_BUCKET: "talvern-media",
  TALVERN_GATE_CODE: "",
};

/** The credentials that a "Save and test" empties again. */
export const CREDENTIALS = [
  "DATABASE_URL",
  "R2_ACCOUNT_ID",
  "R2_ACCESS_KEY_ID",
  "R2_SECRET_ACCESS_KEY",
] as const;

export type Setter<T> = (update: (previous: T) => T) => void;
