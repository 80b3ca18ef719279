import { useMemo } from "react";
import { api, type Bootstrap } from "../api";
import type { DraftSaver } from "../drafts/useDraftSaver";
import type { Run } from "../shared/types";
import {
  activeAccounts,
  composingGate,
  currentAccount,
  draftLockNotice,
  peoplePresent,
  selectedAccountId,
  tapeJobNotice,
  userChipText,
  userChipTitle,
} from "./derive";
import { NoticeBars } from "./NoticeBars";
import { TabView } from "./TabView";
import type { TabId } from "./tabs";
import { TopBar } from "./TopBar";
import type { UpdateNotice } from "./types";
import { ViewBoundary } from "./ViewBoundary";

export interface DeskScreenProps {
  boot: Bootstrap;
  tab: TabId;
  setTab: (tab: TabId) => void;
  saver: DraftSaver;
  ownBoot?: boolean;
  busy: string | null;
  error: string | null;
  offline: boolean;
  update: UpdateNotice | null;
  onSelect: (path: string) => Promise<void>;
  onSignOut: () => void;
  run: Run;
}

/** The desk screen: the top bar, the notice bars and the current tab's view. */
export function DeskScreen(p: DeskScreenProps) {
  const { boot, run } = p;
  const accounts = useMemo(() => activeAccounts(boot), [boot]);
  const current = currentAccount(boot);
  const gate = composingGate(boot);
  const people = peoplePresent(boot);
  const chipText = userChipText(people, p.busy, gate, boot.user?.display);
  return (
    <div className="app">
      <TopBar
        tab={p.tab}
        onTab={p.setTab}
        active={accounts}
        current={current}
        selectedAccount={selectedAccountId(boot, current)}
        onAccount={(id) => void run("account", () => api.selectAccount(id))}
        chipText={chipText}
        chipTitle={userChipTitle(people, chipText)}
        onSignOut={p.onSignOut}
      />
      <div className="workspace">
        <NoticeBars
          offline={p.offline}
          update={p.update}
          lockNotice={draftLockNotice(boot)}
          jobNotice={tapeJobNotice(boot)}
          error={p.error}
          busy={p.busy}
        />
        {/* A new key per tab: coming back to a tab whose view failed builds it afresh. */}
        <ViewBoundary key={p.tab}>
          <TabView
            tab={p.tab}
            boot={boot}
            saver={p.saver}
            ownBoot={p.ownBoot}
            busy={p.busy}
            grokGate={gate}
            onSelect={p.onSelect}
            run={run}
          />
        </ViewBoundary>
      </div>
    </div>
  );
}
