export interface Marks {
  start: number;
  end: number;
}

// Marks from two times: ordered, never negative, at least 0.1 s apart.
export function marksFrom(a: number, b: number): Marks {
  const start = Math.max(0, Math.min(a, b));
  return { start, end: Math.max(start + 0.1, Math.max(a, b)) };
}

// The first of the values that is neither 0 nor missing, else 0.
export function firstSet(...values: (number | null | undefined)[]): number {
  for (const value of values) if (value) return value;
  return 0;
}
