import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { IntroSplash } from "./IntroSplash";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const overlay = (container: HTMLElement) => container.querySelector(".splash") as HTMLElement;

describe("IntroSplash", () => {
  it("ignores clicks before 600 ms, then offers Continue and ends on a click", () => {
    const onDone = vi.fn();
    const { container } = render(<IntroSplash onDone={onDone} />);
    act(() => vi.advanceTimersByTime(599));
    fireEvent.click(overlay(container));
    expect(onDone).not.toHaveBeenCalled();
    expect(screen.queryByRole("button", { name: "Continue" })).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    fireEvent.click(screen.getByRole("button", { name: "Continue" }));
    expect(onDone).toHaveBeenCalled();
    onDone.mockClear();
    fireEvent.click(overlay(container));
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it("ends by itself 2,800 ms after the last new onDone", () => {
    const first = vi.fn();
    const second = vi.fn();
    const { rerender } = render(<IntroSplash onDone={first} />);
    act(() => vi.advanceTimersByTime(2000));
    rerender(<IntroSplash onDone={second} />);
    act(() => vi.advanceTimersByTime(2799));
    expect(first).not.toHaveBeenCalled();
    expect(second).not.toHaveBeenCalled();
    // Skipping, once allowed, stays allowed across the restart.
    expect(screen.getByRole("button", { name: "Continue" })).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(second).toHaveBeenCalledTimes(1);
    expect(first).not.toHaveBeenCalled();
  });

  it("clears its timers when it goes away", () => {
    const onDone = vi.fn();
    const { unmount } = render(<IntroSplash onDone={onDone} />);
    unmount();
    act(() => vi.advanceTimersByTime(5000));
    expect(onDone).not.toHaveBeenCalled();
  });

  it("plays the brand video, muted and once, over its still", () => {
    const { container } = render(<IntroSplash onDone={() => {}} />);
    const video = container.querySelector("video.splash-vid") as HTMLVideoElement;
    expect(video.getAttribute("src")).toBe("/brand/splash.mp4");
    expect(video.muted).toBe(true);
    expect(video.autoplay).toBe(true);
    expect(video.loop).toBe(false);
    expect([...overlay(container).children].map((e) => e.className)).toEqual([
      "splash-vid",
      "splash-still",
      "splash-veil",
      "splash-mark",
    ]);
  });
});
