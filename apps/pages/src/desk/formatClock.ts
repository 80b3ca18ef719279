// Clock text of a time in seconds: "MM:SS.t". The value is brought to tenths
// before minutes and seconds are split, so 59.96 reads "01:00.0".
export function formatClock(seconds: unknown): string {
  const value =
    typeof seconds === "number" && Number.isFinite(seconds) && seconds > 0 ? seconds : 0;
  const tenths = Math.round(value * 10);
  const minutes = Math.floor(tenths / 600);
  const rest = (tenths - minutes * 600) / 10;
  return `${String(minutes).padStart(2, "0")}:${rest.toFixed(1).padStart(4, "0")}`;
}
