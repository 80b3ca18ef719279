import type { Bootstrap } from "../api";
import type { Run } from "../shared/types";
import { AccountCard } from "./AccountCard";
import { AddAccountCard } from "./AddAccountCard";
import type { AccountForm, Setter } from "./forms";
import { sameId } from "./rules";

export interface AccountsSectionProps {
  boot: Bootstrap;
  run: Run;
  form: AccountForm;
  setForm: Setter<AccountForm>;
}

/** The desk's posting accounts. */
export function AccountsSection({ boot, run, form, setForm }: AccountsSectionProps) {
  const accounts = boot.accounts ?? [];
  const canManage = Boolean(boot.can?.accounts);
  return (
    <div className="grid">
      {accounts.map((account) => (
        <AccountCard
          key={String(account.id)}
          account={account}
          using={sameId(account.id, boot.workspace?.active_account_id)}
          canManage={canManage}
          onlyOne={accounts.length <= 1}
          run={run}
        />
      ))}
      {canManage ? <AddAccountCard form={form} setForm={setForm} run={run} /> : null}
    </div>
  );
}
