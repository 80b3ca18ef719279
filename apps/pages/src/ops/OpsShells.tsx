export function OpsShells({
  shells,
  probe,
  onProbe,
  output,
  onRun,
}: {
  shells: string[];
  probe: string;
  onProbe: (id: string) => void;
  output: string;
  onRun: () => void;
}) {
  return (
    <div className="card">
      <h2>Shells</h2>
      <div className="actions">
        <select
          className="ops-probe"
          aria-label="Probe"
          value={probe}
          onChange={(e) => onProbe(e.target.value)}
        >
          {shells.map((id) => (
            <option key={id} value={id}>
              {id}
            </option>
          ))}
        </select>
        <button type="button" className="btn primary" onClick={onRun}>
          Run
        </button>
      </div>
      <pre className="ops-console">{output || "Allowlisted probes only. No free-form shell."}</pre>
    </div>
  );
}
