import { useCallback, useMemo, useState } from "react";
import { api, hasBridge, hostControl, type Id, type LogLine } from "../api";
import { useLatest } from "../hooks/useLatest";
import { usePoll } from "../hooks/usePoll";
import { consoleText, logText } from "./format";
import { loadOps, type OpsData } from "./loadOps";
import { OpsBadge } from "./OpsBadge";
import { OpsFolders } from "./OpsFolders";
import { OpsJobs } from "./OpsJobs";
import { OpsSessions } from "./OpsSessions";
import { OpsShells } from "./OpsShells";
import { OpsStats } from "./OpsStats";
import { OpsTools } from "./OpsTools";
import { failureText } from "../shared/failureText";
import { keepShown } from "../shared/keepShown";
import type { Run } from "../shared/types";
import { FALLBACK_SHELLS, type OpsDoc, type OpsJob, type SessionRow } from "./types";

const NO_JOBS: OpsJob[] = [];

export function OpsView({ run, canOps }: { run: Run; canOps: boolean }) {
  const [ops, setOps] = useState<OpsDoc | null>(null);
  const [logs, setLogs] = useState<LogLine[]>([]);
  const [sessions, setSessions] = useState<SessionRow[]>([]);
  const [probe, setProbe] = useState("ffmpeg-version");
  const [output, setOutput] = useState("");
  const [mode, setMode] = useState(() => (hasBridge() ? "desktop" : "host-only"));
  const [pollError, setPollError] = useState<string | null>(null);

  // An unchanged pass keeps every piece as it is, and so draws nothing.
  const apply = (data: OpsData) => {
    setOps((previous) => keepShown(previous, data.ops));
    setLogs((previous) => keepShown(previous, data.logs));
    setSessions((previous) => keepShown(previous, data.sessions));
  };

  // The poll and Refresh both replace the data: the later request stands.
  const latest = useLatest();
  usePoll((signal) => loadOps(signal), {
    periodMs: 3000,
    immediate: true,
    enabled: canOps,
    latest,
    onAnswer: (data) => {
      apply(data);
      setPollError(null);
    },
    onError: (failure) => setPollError(failureText(failure)),
  });

  const revoke = useCallback((id: Id) => run("revoke", () => api.revokeSession(id)), [run]);
  const revokeOthers = useCallback(
    () => run("revoke-others", () => api.revokeOtherSessions()),
    [run],
  );
  const logShown = useMemo(() => logText(logs), [logs]);

  if (!canOps) {
    return (
      <section className="main rise">
        <h1>Ops</h1>
        <p className="lede">Operator or app-admin only.</p>
      </section>
    );
  }

  const bridge = hasBridge();
  const shells = Array.isArray(ops?.shells) ? ops.shells : FALLBACK_SHELLS;
  // The host's list decides: a choice it no longer offers falls back to its first probe.
  const chosen = shells.includes(probe) ? probe : (shells[0] ?? "");

  return (
    <section className="main rise ops-page">
      <div className="ops-head">
        <div>
          <h1>Ops</h1>
          <p className="lede">
            Host, tools, sessions, shells, live log. Mac app owns the host process.
          </p>
        </div>
        <div className="actions">
          <OpsBadge status={pollError !== null ? "down" : "up"} />
          <span className="faint">{mode}</span>
        </div>
      </div>
      {pollError !== null && <p className="issue">{pollError}</p>}
      <OpsStats
        ops={ops}
        bridge={bridge}
        onRefresh={() =>
          run("refresh", async () => {
            const current = latest.ask();
            const data = await loadOps();
            if (current()) apply(data);
          })
        }
        onRestart={() =>
          run("restart", async () => {
            const status = await hostControl.restart();
            setMode(status?.up ? "desktop · restarted" : "restart failed");
          })
        }
        onStop={() =>
          run("stop", async () => {
            const status = await hostControl.stop();
            setMode(status?.up === false ? "host stopped" : "stop failed");
          })
        }
        onStart={() =>
          run("start", async () => {
            const status = await hostControl.start();
            setMode(status?.up ? "desktop · started" : "start failed");
          })
        }
      />
      <div className="ops-split">
        <div style={{ display: "flex", flexDirection: "column", gap: 14 }}>
          <OpsTools tools={ops?.tools} />
          <OpsShells
            shells={shells}
            probe={chosen}
            onProbe={setProbe}
            output={output}
            onRun={() => {
              if (chosen === "") return;
              void run("shell", async () => {
                setOutput(consoleText(await api.opsShell(chosen)));
              });
            }}
          />
          <OpsFolders
            folders={ops?.folders ?? []}
            bridge={bridge}
            onOpen={(id) => run("open", () => hostControl.openFolder(id))}
          />
          <OpsJobs jobs={ops?.jobs ?? NO_JOBS} />
          <OpsSessions sessions={sessions} onRevoke={revoke} onRevokeOthers={revokeOthers} />
        </div>
        <div className="card ops-log">
          <h2>Host log</h2>
          <pre className="ops-console live">{logShown}</pre>
        </div>
      </div>
    </section>
  );
}
