import { api, type LogLine } from "../api";
import type { OpsDoc, SessionRow } from "./types";

export type OpsData = { ops: OpsDoc; logs: LogLine[]; sessions: SessionRow[] };

// The three requests go out together and the pass stands or falls as a whole:
// once one fails, or `signal` aborts, the others are ended too.
export async function loadOps(signal?: AbortSignal): Promise<OpsData> {
  const pass = new AbortController();
  const end = () => pass.abort();
  signal?.addEventListener("abort", end);
  try {
    const [ops, logs, sessions] = await Promise.all([
      api.ops(pass.signal),
      api.opsLogs(180, pass.signal),
      api.sessions(pass.signal),
    ]);
    return { ops, logs: logs.logs ?? [], sessions: sessions.sessions ?? [] };
  } finally {
    signal?.removeEventListener("abort", end);
    pass.abort();
  }
}
