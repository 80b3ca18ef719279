import type { Account, Id } from "../api";
import { accountChoice, accountLabel } from "./derive";

interface Props {
  active: Account[];
  current: Account | null;
  selected: string;
  onChoose: (id: Id) => void;
}

/** The posting account in use, with a list to switch when more than one is active. */
export function AccountChip({ active, current, selected, onChoose }: Props) {
  // The list holds ids as text; the host gets back the id as it came.
  const choose = (value: string) => {
    const account = active.find((a) => String(a.id) === value);
    if (account) onChoose(account.id);
  };
  const chosen = active.find((a) => String(a.id) === selected);
  return (
    <div className="account-chip">
      <span className="dot" />
      {active.length > 1 ? (
        <select
          aria-label="Posting account"
          title={chosen ? accountChoice(chosen) : undefined}
          value={selected}
          onChange={(e) => choose(e.target.value)}
        >
          {active.map((a) => (
            <option key={a.id} value={String(a.id)}>
              {accountChoice(a)}
            </option>
          ))}
        </select>
      ) : (
        <span title={accountLabel(current)}>{accountLabel(current)}</span>
      )}
    </div>
  );
}
