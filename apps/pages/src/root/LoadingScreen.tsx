import { BrandMark } from "../widgets/BrandMark";

export const OFFLINE_TEXT =
  "Desk is offline. This Mac’s host is down or unreachable. Retry from splash, or wait — the studio LaunchAgent should bring it back.";

interface Props {
  offline: boolean;
  error: string | null;
}

/** Shown until the host has answered the session request. */
export function LoadingScreen({ offline, error }: Props) {
  return (
    <div className="app">
      <header className="topbar">
        <BrandMark />
      </header>
      <div className="main">
        {offline && <p className="issue">{OFFLINE_TEXT}</p>}
        {error ? <p className="issue">{error}</p> : !offline && <p className="muted">…</p>}
      </div>
    </div>
  );
}
