import type { OpsDoc } from "./types";

export function OpsTools({ tools }: { tools: OpsDoc["tools"] }) {
  return (
    <div className="card">
      <h2>Tools</h2>
      <div className="ops-kv">
        <span>Node</span>
        <span className="mono">{tools?.node?.version ?? "—"}</span>
        <span>ffmpeg</span>
        <span className="mono">{tools?.ffmpeg?.ok ? tools.ffmpeg.version : "missing"}</span>
        <span>whisper-cli</span>
        <span className="mono">{tools?.whisper?.ok ? "on disk" : "missing"}</span>
        <span>Ready</span>
        <span>{tools?.ready ? "yes" : "no"}</span>
      </div>
    </div>
  );
}
