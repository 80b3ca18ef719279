import type { Account } from "./types";
import { accountChoice, accountLabel } from "./derive";

interface Props {
  active: Account[];
  current: Account | null;
  selected: string;
  onChoose: (id: string) => void;
}

/** The posting account in use, with a list to switch when more than one is active. */
export function AccountChip({ active, current, selected, onChoose }: Props) {
  return (
    <div className="account-chip">
      <span className="dot" />
      {active.length > 1 ? (
        <select aria-label="Posting account" value={selected} onChange={(e) => onChoose(e.target.value)}>
          {active.map((a) => (
            <option key={a.id} value={a.id}>
              {accountChoice(a)}
            </option>
          ))}
        </select>
      ) : (
        accountLabel(current)
      )}
    </div>
  );
}
