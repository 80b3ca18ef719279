import { DeskView } from "../desk/DeskView";
import { SetupView } from "../setup/SetupView";
import type { TabId } from "./tabs";
import type { Bootstrap } from "../api";
import type { DraftSaver } from "../drafts/useDraftSaver";
import type { Run } from "../shared/types";
import { MonitorsView, NO_MONITORS } from "../monitors/MonitorsView";
import { OpsView } from "../ops/OpsView";

export interface TabViewProps {
  tab: TabId;
  boot: Bootstrap;
  saver: DraftSaver;
  /** The bootstrap's composer and tape are the attached clip's (none asked before it was). */
  ownBoot?: boolean;
  busy: string | null;
  grokGate: string;
  onSelect: (path: string) => Promise<void>;
  run: Run;
}

/**
 * The current tab's view. Only this one exists: a switch of tab drops the
 * previous view with its state. Until a view is built its tab shows the
 * bare frame; each view mounts on the line beside its frame.
 */
export function TabView(p: TabViewProps) {
  switch (p.tab) {
    case "desk":
      return (
        <DeskView
          boot={p.boot}
          saver={p.saver}
          ownBoot={p.ownBoot}
          busy={p.busy}
          grokGate={p.grokGate}
          onSelect={p.onSelect}
          run={p.run}
        />
      );
    case "monitors":
      return (
        <MonitorsView
          initial={p.boot.monitors ?? NO_MONITORS}
          run={p.run}
          canRun={Boolean(p.boot.can?.monitors)}
        />
      );
    case "ops":
      return <OpsView run={p.run} canOps={Boolean(p.boot.can?.ops)} />;
    case "setup":
      return <SetupView boot={p.boot} run={p.run} />;
  }
}
