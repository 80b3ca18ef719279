import { Field } from "./Field";
import type { CloudForm, Setter } from "./forms";

export interface CloudKeyFieldsProps {
  /** "neon" takes the database address, "r2" the bucket's four keys. */
  which: "neon" | "r2";
  cloud: CloudForm;
  setCloud: Setter<CloudForm>;
}

/** The keys of a cloud connection. They are never filled from the desk. */
export function CloudKeyFields({ which, cloud, setCloud }: CloudKeyFieldsProps) {
  const input = (key: keyof CloudForm, secret: boolean, placeholder?: string) => (
    <input
      type={secret ? "password" : "text"}
      autoComplete={key === "R2_BUCKET" ? undefined : "off"}
      placeholder={placeholder}
      value={cloud[key]}
      onChange={(e) => setCloud((c) => ({ ...c, [key]: e.target.value }))}
    />
  );
  if (which === "neon")
    return <Field label="DATABASE_URL">{input("DATABASE_URL", true, "postgresql://…")}</Field>;
  return (
    <>
      <Field label="Account ID">{input("R2_ACCOUNT_ID", false)}</Field>
      <Field label="Access Key ID">{input("R2_ACCESS_KEY_ID", false)}</Field>
      <Field label="Secret">{input("R2_SECRET_ACCESS_KEY", true)}</Field>
      <Field label="Bucket">{input("R2_BUCKET", false)}</Field>
    </>
  );
}
