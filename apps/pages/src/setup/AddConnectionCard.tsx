import { api } from "../api";
import type { Run } from "../shared/types";
import { Field } from "./Field";
import { CONNECTION_KINDS, NEW_CONNECTION, type ConnectionForm, type Setter } from "./forms";

export interface AddConnectionCardProps {
  form: ConnectionForm;
  setForm: Setter<ConnectionForm>;
  run: Run;
}

export function AddConnectionCard({ form, setForm, run }: AddConnectionCardProps) {
  const set = (key: keyof ConnectionForm) => (e: { target: { value: string } }) =>
    setForm((f) => ({ ...f, [key]: e.target.value }));
  const add = () =>
    run("add-conn", async () => {
      await api.addConnection({ ...form });
      setForm(() => NEW_CONNECTION);
    });
  return (
    <div className="card">
      <h2>Add connection</h2>
      <Field label="Label">
        <input value={form.label} onChange={set("label")} />
      </Field>
      <Field label="Kind">
        <select value={form.kind} onChange={set("kind")}>
          {CONNECTION_KINDS.map((kind) => (
            <option key={kind} value={kind}>
              {kind}
            </option>
          ))}
        </select>
      </Field>
      <Field label="Path (folders)">
        <input placeholder="~/…" value={form.path} onChange={set("path")} />
      </Field>
      <Field label="URL">
        <input value={form.url} onChange={set("url")} />
      </Field>
      <Field label="Notes">
        <input value={form.notes} onChange={set("notes")} />
      </Field>
      <button type="button" className="btn primary" onClick={() => void add()}>
        Add
      </button>
    </div>
  );
}
