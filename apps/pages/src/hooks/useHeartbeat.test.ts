import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useHeartbeat } from "./useHeartbeat";

// The beat's period, as the desk page keeps it.
const HEARTBEAT_MS = 12_000;

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("a host that takes the beat and never answers", () => {
  it("counts the beat as failed when the next is due, sends none beside it, and goes on once answered", async () => {
    const results: boolean[] = [];
    let answer!: () => void;
    const beat = vi.fn(() => new Promise<void>((done) => (answer = done)) as Promise<unknown>);
    renderHook(() => useHeartbeat(true, beat, (ok) => results.push(ok), []));
    expect(beat).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(HEARTBEAT_MS - 1);
    expect(results).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(results).toEqual([false]);
    await vi.advanceTimersByTimeAsync(HEARTBEAT_MS);
    expect(results).toEqual([false, false]);
    expect(beat).toHaveBeenCalledTimes(1);

    answer();
    await vi.advanceTimersByTimeAsync(0);
    expect(results).toEqual([false, false, true]);
    beat.mockImplementation(async () => ({}));
    await vi.advanceTimersByTimeAsync(HEARTBEAT_MS);
    expect(beat).toHaveBeenCalledTimes(2);
    expect(results).toEqual([false, false, true, true]);
  });
});
