import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useCopied } from "./useCopied";
import { useHeartbeat } from "./useHeartbeat";

// The presence beat of the desk page.
const HEARTBEAT_MS = 12_000;
import { createLatest } from "./useLatest";
import { usePoll } from "./usePoll";
import { later } from "../shared/later";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("usePoll", () => {
  it("polls on its period, first at once only when asked", async () => {
    const load = vi.fn(async () => 1);
    const { unmount } = renderHook(() => usePoll(load, { periodMs: 4000, onAnswer: () => {} }));
    expect(load).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(4000);
    expect(load).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(8000);
    expect(load).toHaveBeenCalledTimes(3);
    unmount();
    await vi.advanceTimersByTimeAsync(8000);
    expect(load).toHaveBeenCalledTimes(3);

    const eager = vi.fn(async () => 1);
    renderHook(() => usePoll(eager, { periodMs: 3000, immediate: true, onAnswer: () => {} }));
    expect(eager).toHaveBeenCalledTimes(1);
  });

  it("drops answers that arrive after unmount or a change of subject", async () => {
    const pending = [later<string>(), later<string>(), later<string>()];
    let n = 0;
    const onAnswer = vi.fn();
    const { rerender, unmount } = renderHook(
      ({ subject }) =>
        usePoll(() => pending[n++].promise, { periodMs: 1000, immediate: true, onAnswer }, [
          subject,
        ]),
      { initialProps: { subject: "a" } },
    );
    rerender({ subject: "b" });
    pending[0].resolve("for a");
    pending[1].resolve("for b");
    await vi.advanceTimersByTimeAsync(0);
    expect(onAnswer.mock.calls).toEqual([["for b"]]);
    await vi.advanceTimersByTimeAsync(1000);
    unmount();
    pending[2].resolve("after close");
    await vi.advanceTimersByTimeAsync(0);
    expect(onAnswer).toHaveBeenCalledTimes(1);
  });

  it("passes a failed pass over, or to onError, and goes on", async () => {
    const onError = vi.fn();
    const onAnswer = vi.fn();
    let n = 0;
    const load = () => (n++ === 0 ? Promise.reject(new Error("down")) : Promise.resolve(n));
    renderHook(() => usePoll(load, { periodMs: 1000, immediate: true, onAnswer, onError }));
    await vi.advanceTimersByTimeAsync(1000);
    expect(onError).toHaveBeenCalledWith(new Error("down"));
    expect(onAnswer).toHaveBeenCalledWith(2);
  });

  it("starts no pass while the last is unanswered, and goes on at its period once answered", async () => {
    const pending: ReturnType<typeof later<number>>[] = [];
    const load = vi.fn(() => {
      pending.push(later<number>());
      return pending.at(-1)!.promise;
    });
    const onAnswer = vi.fn();
    renderHook(() => usePoll(load, { periodMs: 4000, onAnswer }));
    await vi.advanceTimersByTimeAsync(4000);
    expect(load).toHaveBeenCalledTimes(1);
    // An answer that never ends holds the poll's one request, never more.
    await vi.advanceTimersByTimeAsync(40_000);
    expect(load).toHaveBeenCalledTimes(1);
    pending[0].resolve(1);
    await vi.advanceTimersByTimeAsync(0);
    expect(onAnswer.mock.calls).toEqual([[1]]);
    expect(load).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(4000);
    expect(load).toHaveBeenCalledTimes(2);
    pending[1].reject(new Error("down"));
    await vi.advanceTimersByTimeAsync(4000);
    expect(load).toHaveBeenCalledTimes(3);
  });

  it.each([
    ["an answer", true],
    ["a failure", false],
  ])("drops %s once a later request of its kind has left", async (_name, answers) => {
    const latest = createLatest();
    const pass = later<string>();
    const onAnswer = vi.fn();
    const onError = vi.fn();
    renderHook(() =>
      usePoll(() => pass.promise, { periodMs: 2000, immediate: true, latest, onAnswer, onError }),
    );
    // Another writer of the same state, say a level change, leaves after the pass.
    const change = latest.ask();
    if (answers) pass.resolve("older");
    else pass.reject(new Error("older"));
    await vi.advanceTimersByTimeAsync(0);
    expect([onAnswer.mock.calls, onError.mock.calls]).toEqual([[], []]);
    expect(change()).toBe(true);

    // A pass that left after it is the latest again and is heard.
    const next = later<string>();
    pass.promise = next.promise;
    await vi.advanceTimersByTimeAsync(2000);
    next.resolve("newer");
    await vi.advanceTimersByTimeAsync(0);
    expect(onAnswer.mock.calls).toEqual([["newer"]]);
    expect(change()).toBe(false);
  });

  // A load that ends when its signal aborts, as the API client's requests do;
  // `open` counts the passes not yet ended.
  function hanging() {
    const seen = { open: 0, most: 0, signals: [] as AbortSignal[] };
    const load = vi.fn(
      (signal: AbortSignal) =>
        new Promise<never>((_done, fail) => {
          seen.signals.push(signal);
          seen.open += 1;
          seen.most = Math.max(seen.most, seen.open);
          signal.addEventListener("abort", () => {
            seen.open -= 1;
            fail(signal.reason);
          });
        }),
    );
    return { seen, load };
  }

  it.each([
    ["the view closes", (view: { unmount: () => void }) => view.unmount()],
    [
      "its subject changes",
      (view: { rerender: (p: { subject: string; on: boolean }) => void }) =>
        view.rerender({ subject: "b", on: true }),
    ],
    [
      "it is switched off",
      (view: { rerender: (p: { subject: string; on: boolean }) => void }) =>
        view.rerender({ subject: "a", on: false }),
    ],
  ])("aborts its open pass when %s, and hears nothing of it", async (_name, end) => {
    const { seen, load } = hanging();
    const onAnswer = vi.fn();
    const onError = vi.fn();
    const view = renderHook(
      ({ subject, on }) =>
        usePoll(load, { periodMs: 1000, immediate: true, enabled: on, onAnswer, onError }, [
          subject,
        ]),
      { initialProps: { subject: "a", on: true } },
    );
    expect(seen.signals[0].aborted).toBe(false);
    end(view as never);
    expect(seen.signals[0].aborted).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect([onAnswer.mock.calls, onError.mock.calls]).toEqual([[], []]);
    // A restart's own pass has a signal of its own, still live.
    expect(seen.signals.slice(1).map((s) => s.aborted)).toEqual(
      seen.signals.length > 1 ? [false] : [],
    );
  });

  it("keeps at most one pass open across remounts and restarts", async () => {
    const { seen, load } = hanging();
    const options = { periodMs: 1000, immediate: true, onAnswer: () => {} };
    for (let visit = 0; visit < 6; visit += 1) {
      const view = renderHook(({ subject }) => usePoll(load, options, [subject]), {
        initialProps: { subject: 0 },
      });
      for (let restart = 1; restart <= 6; restart += 1) {
        await vi.advanceTimersByTimeAsync(3000);
        view.rerender({ subject: restart });
      }
      view.unmount();
    }
    expect(load).toHaveBeenCalledTimes(6 * 7);
    expect([seen.most, seen.open]).toEqual([1, 0]);
  });

  it("tells each turn passed over while the last pass is unanswered", async () => {
    const { load } = hanging();
    const onOverdue = vi.fn();
    renderHook(() =>
      usePoll(load, { periodMs: 1000, immediate: true, onAnswer: () => {}, onOverdue }),
    );
    await vi.advanceTimersByTimeAsync(3000);
    expect([load.mock.calls.length, onOverdue.mock.calls.length]).toEqual([1, 3]);
  });

  it("sends nothing when not enabled", async () => {
    const load = vi.fn(async () => 1);
    renderHook(() =>
      usePoll(load, { periodMs: 1000, immediate: true, enabled: false, onAnswer: () => {} }),
    );
    await vi.advanceTimersByTimeAsync(5000);
    expect(load).not.toHaveBeenCalled();
  });
});

describe("useHeartbeat", () => {
  it("beats at once, every 12 s, and anew when its subject changes", async () => {
    const beat = vi.fn(async (tab: string) => ({ tab }));
    const { rerender } = renderHook(
      ({ tab }) =>
        useHeartbeat(
          true,
          () => beat(tab),
          () => {},
          [tab],
        ),
      {
        initialProps: { tab: "desk" },
      },
    );
    expect(beat.mock.calls).toEqual([["desk"]]);
    await vi.advanceTimersByTimeAsync(HEARTBEAT_MS - 1);
    expect(beat).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(beat).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(5000);
    rerender({ tab: "ops" });
    expect(beat).toHaveBeenLastCalledWith("ops");
    expect(beat).toHaveBeenCalledTimes(3);
    // The old period is gone: the next beat comes 12 s after the switch.
    await vi.advanceTimersByTimeAsync(HEARTBEAT_MS - 1);
    expect(beat).toHaveBeenCalledTimes(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(beat).toHaveBeenCalledTimes(4);
  });

  it("aborts a beat still open when its subject changes, and reports nothing of it", async () => {
    const results: boolean[] = [];
    const signals: AbortSignal[] = [];
    const beat = vi.fn(
      (signal: AbortSignal) =>
        new Promise((_done, fail) => {
          signals.push(signal);
          signal.addEventListener("abort", () => fail(signal.reason));
        }),
    );
    const { rerender } = renderHook(
      ({ tab }) => useHeartbeat(true, beat, (ok) => results.push(ok), [tab]),
      { initialProps: { tab: "desk" } },
    );
    rerender({ tab: "setup" });
    await vi.advanceTimersByTimeAsync(0);
    expect(signals.map((s) => s.aborted)).toEqual([true, false]);
    expect(results).toEqual([]);
    // The new period's beat, still unanswered when the next is due, counts as failed.
    await vi.advanceTimersByTimeAsync(HEARTBEAT_MS);
    expect(results).toEqual([false]);
    expect(beat).toHaveBeenCalledTimes(2);
  });

  it("reports each beat's outcome and stops when inactive", async () => {
    const results: boolean[] = [];
    let ok = false;
    const beat = vi.fn(() =>
      ok ? Promise.resolve({}) : Promise.reject(new Error("Failed to fetch")),
    );
    const { rerender } = renderHook(
      ({ active }) => useHeartbeat(active, beat, (r) => results.push(r), []),
      {
        initialProps: { active: true },
      },
    );
    await vi.advanceTimersByTimeAsync(0);
    ok = true;
    await vi.advanceTimersByTimeAsync(HEARTBEAT_MS);
    expect(results).toEqual([false, true]);
    rerender({ active: false });
    await vi.advanceTimersByTimeAsync(3 * HEARTBEAT_MS);
    expect(beat).toHaveBeenCalledTimes(2);
  });
});

describe("useCopied", () => {
  it("ends the copied state when the first running timer runs out", async () => {
    const { result } = renderHook(() => useCopied(1200));
    expect(result.current[0]).toBe(false);
    await act(async () => result.current[1]());
    expect(result.current[0]).toBe(true);
    await act(async () => vi.advanceTimersByTime(800));
    await act(async () => result.current[1]());
    await act(async () => vi.advanceTimersByTime(400));
    expect(result.current[0]).toBe(false);
  });
});
