import { api, type LogLine } from "../api";
import type { OpsDoc, SessionRow } from "./types";

export type OpsData = { ops: OpsDoc; logs: LogLine[]; sessions: SessionRow[] };

// The three requests go out together and the pass stands or falls as a whole.
export async function loadOps(): Promise<OpsData> {
  const [ops, logs, sessions] = await Promise.all([api.ops(), api.opsLogs(180), api.sessions()]);
  return { ops, logs: logs.logs ?? [], sessions: sessions.sessions ?? [] };
}
