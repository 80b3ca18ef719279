import { formatBytes, formatUptime } from "./format";
import type { OpsDoc } from "./types";

export function OpsStats({
  ops,
  bridge,
  onRefresh,
  onRestart,
  onStop,
  onStart,
}: {
  ops: OpsDoc | null;
  bridge: boolean;
  onRefresh: () => void;
  onRestart: () => void;
  onStop: () => void;
  onStart: () => void;
}) {
  const host = ops?.host;
  const lib = ops?.library;
  const stt = ops?.stt;
  const readyModels = (stt?.levels ?? []).filter((l) => l?.ready === true).length;
  const download = stt?.download;
  return (
    <div className="grid stats">
      <div className="card">
        <h2>Host</h2>
        <div className="stat">{host?.pid || "—"}</div>
        <div className="faint">
          {host?.bind || "127.0.0.1:7461"} · up {formatUptime(host?.uptime_s ?? 0)}
        </div>
        <div className="actions" style={{ marginTop: 10 }}>
          <button type="button" className="btn" onClick={onRefresh}>
            Refresh
          </button>
          <button type="button" className="btn" disabled={!bridge} onClick={onRestart}>
            Restart host
          </button>
          <button type="button" className="btn" disabled={!bridge} onClick={onStop}>
            Stop
          </button>
          <button type="button" className="btn" disabled={!bridge} onClick={onStart}>
            Start
          </button>
        </div>
      </div>
      <div className="card">
        <h2>Library</h2>
        <div className="stat">{typeof lib?.clips === "number" ? lib.clips : "—"}</div>
        <div className="faint">
          {lib?.grabien ?? 0} Grabien · {lib?.tapes ?? 0} tapes · {lib?.words ?? 0} word files ·{" "}
          {lib?.cuts ?? 0} cuts
        </div>
        <div className="faint">Tape store {formatBytes(lib?.tape_bytes)}</div>
      </div>
      <div className="card">
        <h2>STT</h2>
        <div className="stat">{stt?.level || "—"}</div>
        <div className="faint">
          {readyModels} models on disk
          {download?.status === "running" ? ` · downloading ${download.pct ?? 0}%` : ""}
        </div>
      </div>
    </div>
  );
}
