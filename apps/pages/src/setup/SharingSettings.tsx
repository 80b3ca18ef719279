import { api, invokeNative, type DeskInfo } from "../api";
import type { Run } from "../shared/types";
import { Field } from "./Field";

export interface SharingSettingsProps {
  desk: DeskInfo;
  canApp: boolean;
  publicUrl: string;
  setPublicUrl: (url: string) => void;
  setNote: (note: string) => void;
  run: Run;
}

/** Sharing the desk with other devices: the local network and a public address. */
export function SharingSettings(p: SharingSettingsProps) {
  const { desk, canApp, run } = p;
  const lanUrls = desk.lan_urls ?? [];
  const switchLan = () =>
    run("desk-lan", async () => {
      const answer = await api.deskShare({ lan: !desk.lan });
      // Restarts the host of the Mac whose window shows this page, on or off.
      const restarted = (await invokeNative("host_restart")) !== null;
      const shared = answer.desk;
      setNoteFor(shared, restarted);
    });
  const setNoteFor = (shared: DeskInfo | undefined, restarted: boolean) => {
    if (shared?.lan === true) {
      const where = shared.lan_urls?.[0] || shared.desk_url || "";
      p.setNote(`LAN on. Desk: ${where}. Restarted: ${restarted ? "yes" : "restart the host"}.`);
    } else {
      p.setNote("LAN off. Studio Mac only.");
    }
  };
  return (
    <>
      <h2 style={{ marginTop: 20 }}>Other devices</h2>
      <p className="faint">
        Members install the Mac app and sign in. Off this Wi-Fi they use the public desk URL
        (Tailscale Funnel). Same LAN still works if you share on this network.
      </p>
      <button
        type="button"
        className="btn primary"
        disabled={!canApp}
        onClick={() => void switchLan()}
      >
        {desk.lan ? "Stop sharing on this network" : "Share on this network"}
      </button>
      {lanUrls.length > 0 ? <div className="faint">LAN desk: {lanUrls.join(" · ")}</div> : null}
      <Field label="Public desk URL (optional)">
        <input
          placeholder="https://desk.example.ts.net"
          value={p.publicUrl}
          onChange={(e) => p.setPublicUrl(e.target.value)}
        />
      </Field>
      <button
        type="button"
        className="btn"
        disabled={!canApp}
        onClick={() =>
          void run("desk-public", () => api.deskShare({ public_desk_url: p.publicUrl }))
        }
      >
        Save public URL
      </button>
      <div className="faint">Download: {desk.download_url ?? ""}</div>
    </>
  );
}
