import type { Clip } from "../api";

function sameEntry(a: Clip, b: Clip): boolean {
  const keys = Object.keys(a) as (keyof Clip)[];
  if (keys.length !== Object.keys(b).length) return false;
  for (const key of keys) if (a[key] !== b[key]) return false;
  return true;
}

/**
 * The clip list to show when `next` arrives: `previous` itself when nothing
 * changed, so that the rail does no work at all; otherwise `next` with every
 * entry that is unchanged (by path) replaced by the entry already shown, so
 * that only the rows that changed draw again. Entries are flat records: a
 * field compared by identity is a field compared by value.
 */
export function keepShownClips(previous: Clip[], next: Clip[]): Clip[] {
  if (previous === next) return previous;
  const shown = new Map<string, Clip>();
  for (const clip of previous) shown.set(clip.path, clip);
  let same = previous.length === next.length;
  const merged = next.map((clip, i) => {
    const old = shown.get(clip.path);
    if (old === undefined || !sameEntry(old, clip)) {
      same = false;
      return clip;
    }
    if (previous[i] !== old) same = false;
    return old;
  });
  return same ? previous : merged;
}
