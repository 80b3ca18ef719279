import { api } from "../api";
import type { Run } from "../shared/types";
import { Field } from "./Field";
import { NEW_ACCOUNT, type AccountForm, type Setter } from "./forms";

export interface AddAccountCardProps {
  form: AccountForm;
  setForm: Setter<AccountForm>;
  run: Run;
}

export function AddAccountCard({ form, setForm, run }: AddAccountCardProps) {
  const add = () =>
    run("add-account", async () => {
      await api.saveAccount({ name: form.name, handle: form.handle });
      setForm(() => NEW_ACCOUNT);
    });
  return (
    <div className="card">
      <h2>Add posting account</h2>
      <Field label="Name">
        <input
          value={form.name}
          onChange={(e) => setForm((f) => ({ ...f, name: e.target.value }))}
        />
      </Field>
      <Field label="X handle">
        <input
          value={form.handle}
          onChange={(e) => setForm((f) => ({ ...f, handle: e.target.value }))}
        />
      </Field>
      <button type="button" className="btn primary" onClick={() => void add()}>
        Add
      </button>
    </div>
  );
}
