import { AccountChip } from "./AccountChip";
import { BrandMark } from "../widgets/BrandMark";
import { TOP_TABS, type TabId } from "./tabs";
import type { Account, Id } from "../api";

interface Props {
  tab: TabId;
  onTab: (tab: TabId) => void;
  active: Account[];
  current: Account | null;
  selectedAccount: string;
  onAccount: (id: Id) => void;
  chipText: string;
  chipTitle: string;
  onSignOut: () => void;
}

export function TopBar(props: Props) {
  return (
    <header className="topbar">
      <BrandMark />
      <nav className="topnav">
        {TOP_TABS.map((t) => (
          <button
            key={t.id}
            type="button"
            className={t.id === props.tab ? "on" : undefined}
            onClick={() => props.onTab(t.id)}
          >
            {t.label}
          </button>
        ))}
      </nav>
      <AccountChip
        active={props.active}
        current={props.current}
        selected={props.selectedAccount}
        onChoose={props.onAccount}
      />
      <div className="spacer" />
      <span className="user-chip" title={props.chipTitle}>
        {props.chipText}
      </span>
      <button type="button" className="btn" onClick={props.onSignOut}>
        Sign out
      </button>
    </header>
  );
}
