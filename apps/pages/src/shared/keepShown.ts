// The value to show when a poll's answer `next` arrives: `previous` itself
// when the two are equal as JSON, so that the view does no work at all;
// otherwise `next` with every part that is equal to the part already shown
// replaced by it, so that only what changed draws again. List entries are
// matched by place, or else by their `id` (a row that moved keeps its object).
// Nothing is copied while the two agree: a big unchanged answer costs one walk.
export function keepShown<T>(previous: unknown, next: T): T {
  if (previous === next) return previous as T;
  if (typeof next !== "object" || next === null) {
    return (Object.is(previous, next) ? previous : next) as T;
  }
  if (typeof previous !== "object" || previous === null) return next;
  if (Array.isArray(next)) return (Array.isArray(previous) ? keepList(previous, next) : next) as T;
  if (Array.isArray(previous)) return next;
  return keepRecord(previous as Record<string, unknown>, next as Record<string, unknown>) as T;
}

function keepList(previous: unknown[], next: unknown[]): unknown[] {
  let byId: Map<unknown, unknown> | null = null;
  let kept: unknown[] | null = previous.length === next.length ? null : next.slice(0, 0);
  for (let i = 0; i < next.length; i++) {
    const entry = next[i];
    let old = previous[i];
    const id = idOf(entry);
    if (id !== undefined && idOf(old) !== id) {
      byId ??= new Map(previous.map((p) => [idOf(p), p]));
      old = byId.get(id);
    }
    const shown = keepShown(old, entry);
    if (kept === null && shown !== previous[i]) kept = previous.slice(0, i);
    kept?.push(shown);
  }
  return kept ?? previous;
}

function keepRecord(
  previous: Record<string, unknown>,
  next: Record<string, unknown>,
): Record<string, unknown> {
  const keys = Object.keys(next);
  let kept: Record<string, unknown> | null =
    keys.length === Object.keys(previous).length ? null : {};
  for (let k = 0; k < keys.length; k++) {
    const key = keys[k];
    const had = Object.hasOwn(previous, key);
    const shown = had ? keepShown(previous[key], next[key]) : next[key];
    if (kept === null && (!had || shown !== previous[key])) {
      kept = {};
      for (let j = 0; j < k; j++) kept[keys[j]] = previous[keys[j]];
    }
    if (kept !== null) kept[key] = shown;
  }
  return kept ?? previous;
}

function idOf(entry: unknown): unknown {
  if (typeof entry !== "object" || entry === null) return undefined;
  const id = (entry as { id?: unknown }).id;
  return typeof id === "string" || typeof id === "number" ? id : undefined;
}
