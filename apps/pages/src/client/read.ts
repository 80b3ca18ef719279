// Reading what the host sends, field by field: a value of the wrong kind never
// reaches a screen. A field of the wrong kind reads as absent, so each screen
// takes its own road for a missing field (empty, a fallback, or no change);
// an entry of a list that is not an object is dropped.
import type { Id } from "./types";

export type Fields = Record<string, unknown>;

export const isRecord = (value: unknown): value is Fields =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** The object itself, or an empty one. */
export const record = (value: unknown): Fields => (isRecord(value) ? value : {});

/** A text when the field holds one; anything else is absent. */
export const optText = (value: unknown): string | undefined =>
  typeof value === "string" ? value : undefined;

/** A finite number when the field holds one, else absent. */
export const optNumber = (value: unknown): number | undefined =>
  typeof value === "number" && Number.isFinite(value) ? value : undefined;

/** A boolean when the field holds one, else absent. */
export const optBool = (value: unknown): boolean | undefined =>
  typeof value === "boolean" ? value : undefined;

/** An id is a text or a number, as it came; anything else counts as absent. */
export const optId = (value: unknown): Id | undefined =>
  typeof value === "string" || (typeof value === "number" && Number.isFinite(value))
    ? value
    : undefined;

/** The entries of a list that are objects, each read by `entry`; null entries are left out; not a list: empty. */
export function list<T>(value: unknown, entry: (fields: Fields) => T | null): T[] {
  if (!Array.isArray(value)) return [];
  const out: T[] = [];
  for (const item of value) {
    if (!isRecord(item)) continue;
    const read = entry(item);
    if (read !== null) out.push(read);
  }
  return out;
}

/** A list when the field holds one; anything else is absent. */
export function optList<T>(value: unknown, entry: (fields: Fields) => T | null): T[] | undefined {
  return Array.isArray(value) ? list(value, entry) : undefined;
}

/** The texts of a list when the field holds one (entries that are not texts dropped); else absent. */
export function optTexts(value: unknown): string[] | undefined {
  return Array.isArray(value)
    ? value.filter((item): item is string => typeof item === "string")
    : undefined;
}

/** An object when the field holds one, read by `read`; else absent. */
export function optRecord<T>(value: unknown, read: (fields: Fields) => T): T | undefined {
  return isRecord(value) ? read(value) : undefined;
}

/** Drops the keys whose value is undefined, so an absent field stays absent. */
export function defined<T extends object>(value: T): T {
  for (const key of Object.keys(value) as (keyof T)[]) {
    if (value[key] === undefined) delete value[key];
  }
  return value;
}
