import { ProgressTrack } from "../widgets/ProgressTrack";
import { trackLabel, trackRunning } from "./derive";
import type { UpdateNotice } from "./types";
import { updateBarText } from "./version";

export const DESK_OFFLINE_TEXT = "Desk offline — the studio host is not reachable.";

interface Props {
  offline: boolean;
  update: UpdateNotice | null;
  lockNotice: string | null;
  jobNotice: string | null;
  error: string | null;
  busy: string | null;
}

/** The banners above the current tab, and the progress track of the running action. */
export function NoticeBars({ offline, update, lockNotice, jobNotice, error, busy }: Props) {
  return (
    <>
      {offline && <p className="issue bar">{DESK_OFFLINE_TEXT}</p>}
      {update?.newer && <p className="issue bar">{updateBarText(update)}</p>}
      {lockNotice && <p className="issue bar">{lockNotice}</p>}
      {jobNotice && <p className="issue bar">{jobNotice}</p>}
      {error && <p className="issue bar">{error}</p>}
      <ProgressTrack label={trackLabel(busy)} running={trackRunning(busy)} />
    </>
  );
}
