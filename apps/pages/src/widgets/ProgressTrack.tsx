type Props = { label: string; pct?: number | null; running: boolean };

// The labelled progress bar: a percentage when one is known, else a bar that
// moves to and fro on its own.
export function ProgressTrack({ label, pct, running }: Props) {
  if (!running) return null;
  const known = typeof pct === "number" && Number.isFinite(pct);
  const value = known ? Math.min(100, Math.max(0, pct)) : 0;
  return (
    <div className="track" role="status">
      <div className="track-label">{known ? `${label} ${Math.round(value)}%` : label}</div>
      <div className="track-bar">
        {known ? <i style={{ width: `${value}%` }} /> : <i className="indet" />}
      </div>
    </div>
  );
}
