import { act, fireEvent, render, screen } from "@testing-library/react";
import { createRef } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../api";
import { TrimPlayer, type TrimPlayerHandle } from "./TrimPlayer";

vi.mock("../api", () => ({
  api: { probe: vi.fn() },
  mediaUrl: (path: string) => `/api/media?src=${encodeURIComponent(path)}`,
}));
const mocked = vi.mocked(api);

beforeEach(() => mocked.probe.mockReset().mockResolvedValue({ duration: 10 }));

// The player on a clip the probe gives 10 s, its video at `now` seconds.
async function player(now = 0) {
  const onRange = vi.fn();
  const onTime = vi.fn();
  const ref = createRef<TrimPlayerHandle>();
  const view = render(<TrimPlayer ref={ref} mediaPath="a.mp4" onTime={onTime} onRange={onRange} />);
  await act(async () => {});
  const video = view.container.querySelector("video") as HTMLVideoElement;
  Object.defineProperty(video, "currentTime", { value: now, writable: true });
  const marks = () =>
    [...view.container.querySelectorAll(".mark-time")].map((el) => el.textContent);
  return { onRange, onTime, ref, video, marks };
}

describe("the trim player's marks", () => {
  it.each<[string, number, string, [number, number]]>([
    ["Set start at 4 s", 4, "Set start", [4, 10]],
    ["Set end at 6 s", 6, "Set end", [0, 6]],
    ["Set end at 0 s takes the duration", 0, "Set end", [0, 10]],
    ["Set start at 0 s keeps the end", 0, "Set start", [0, 10]],
  ])("%s", async (_name, now, press, range) => {
    const p = await player(now);
    fireEvent.click(screen.getByRole("button", { name: press }));
    expect(p.onRange).toHaveBeenLastCalledWith(...range);
    expect(p.marks()).toEqual(range.map((s) => `00:${String(s).padStart(2, "0")}.0`));
  });

  it("orders the marks when the start is set after the end", async () => {
    const p = await player(5);
    fireEvent.click(screen.getByRole("button", { name: "Set end" }));
    p.video.currentTime = 8;
    fireEvent.click(screen.getByRole("button", { name: "Set start" }));
    expect(p.onRange).toHaveBeenLastCalledWith(5, 8);
  });

  it.each<[string, number, [number, number] | null]>([
    ["a finite duration", 12, [0, 12]],
    ["a duration that is not finite", Infinity, null],
  ])("takes the video's metadata with %s", async (_name, seconds, range) => {
    const p = await player();
    p.onRange.mockClear();
    Object.defineProperty(p.video, "duration", { value: seconds });
    fireEvent.loadedMetadata(p.video);
    if (range) expect(p.onRange).toHaveBeenLastCalledWith(...range);
    else expect(p.onRange).not.toHaveBeenCalled();
  });

  it("reports the play head on every time update and seeks the video", async () => {
    const p = await player(3.25);
    fireEvent.timeUpdate(p.video);
    expect(p.onTime).toHaveBeenLastCalledWith(3.25);
    expect(document.querySelector(".now-read")?.textContent).toBe("00:03.3");
    act(() => p.ref.current?.seek(7.5));
    expect(p.video.currentTime).toBe(7.5);
  });
});
