// The value to show when a poll's answer `next` arrives: `previous` itself
// when the two are equal as JSON, so that the view does no work at all;
// otherwise `next` with every part that is equal to the part already shown
// replaced by it, so that only what changed draws again. List entries are
// matched by place, or else by their `id` (a row that moved keeps its object).
export function keepShown<T>(previous: unknown, next: T): T {
  if (previous === next || typeof next !== "object" || next === null) {
    return (Object.is(previous, next) ? previous : next) as T;
  }
  if (typeof previous !== "object" || previous === null) return next;
  if (Array.isArray(next)) {
    if (!Array.isArray(previous)) return next;
    let byId: Map<unknown, unknown> | null = null;
    let same = previous.length === next.length;
    const kept = next.map((entry, i) => {
      let old: unknown = previous[i];
      const id = idOf(entry);
      if (id !== undefined && idOf(old) !== id) {
        byId ??= new Map(previous.map((p) => [idOf(p), p]));
        old = byId.get(id);
      }
      const shown = keepShown(old, entry);
      if (shown !== previous[i]) same = false;
      return shown;
    });
    return (same ? previous : kept) as T;
  }
  if (Array.isArray(previous)) return next;
  const before = previous as Record<string, unknown>;
  const after = next as Record<string, unknown>;
  const keys = Object.keys(after);
  let same = keys.length === Object.keys(before).length;
  const kept: Record<string, unknown> = {};
  for (const key of keys) {
    kept[key] = Object.hasOwn(before, key) ? keepShown(before[key], after[key]) : after[key];
    if (kept[key] !== before[key] || !Object.hasOwn(before, key)) same = false;
  }
  return (same ? previous : kept) as T;
}

function idOf(entry: unknown): unknown {
  if (typeof entry !== "object" || entry === null) return undefined;
  const id = (entry as { id?: unknown }).id;
  return typeof id === "string" || typeof id === "number" ? id : undefined;
}
