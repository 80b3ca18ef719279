import type { ReactNode } from "react";

/** A labelled input, picker or text area. */
export function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="field">
      {label}
      {children}
    </label>
  );
}
