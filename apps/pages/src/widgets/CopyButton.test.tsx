import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { CopyButton } from "./CopyButton";

let writeText: ReturnType<typeof vi.fn>;
let clipboard: Mock<(text: string) => Promise<unknown>>;

beforeEach(() => {
  vi.useFakeTimers();
  writeText = vi.fn(async () => {});
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
  clipboard = vi.fn<(text: string) => Promise<unknown>>(async () => ({}));
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function press() {
  await act(async () => {
    fireEvent.click(screen.getByRole("button"));
  });
}

describe("CopyButton", () => {
  it.each([undefined, null, "", "   \n\t"])(
    "is disabled and copies nothing for %j",
    async (text) => {
      render(<CopyButton text={text} toHost={clipboard} />);
      expect(screen.getByRole("button")).toBeDisabled();
      await press();
      expect(writeText).not.toHaveBeenCalled();
      expect(clipboard).not.toHaveBeenCalled();
    },
  );

  it("copies to the clipboard, then to the host, one after the other", async () => {
    const order: string[] = [];
    let finishBrowser = () => {};
    writeText.mockImplementation(
      () =>
        new Promise<void>((done) => {
          order.push("browser");
          finishBrowser = () => {
            order.push("browser done");
            done();
          };
        }),
    );
    clipboard.mockImplementation(async (text: string) => {
      order.push(`host ${text}`);
      return {};
    });
    render(<CopyButton text=" Hello " toHost={clipboard} />);
    await press();
    expect(order).toEqual(["browser"]);
    await act(async () => finishBrowser());
    expect(order).toEqual(["browser", "browser done", "host  Hello "]);
    expect(writeText).toHaveBeenCalledWith(" Hello ");
  });

  it.each([
    ["the browser refuses", "Copied", true, false],
    ["the host refuses", "Copied", false, true],
    ["both refuse", "Copy", true, true],
  ])("when %s it shows %j", async (_name, title, browserFails, hostFails) => {
    if (browserFails) writeText.mockRejectedValue(new Error("denied"));
    if (hostFails) clipboard.mockRejectedValue(new Error("host down"));
    render(<CopyButton text="x" toHost={clipboard} />);
    expect(screen.getByRole("button")).toHaveAttribute("title", "Copy");
    await press();
    const button = screen.getByRole("button");
    expect(clipboard).toHaveBeenCalledWith("x");
    expect(button).toHaveAttribute("title", title);
    expect(button.querySelectorAll(".icon-ok")).toHaveLength(title === "Copied" ? 1 : 0);
  });

  it("keeps the copied state for 1,200 ms; each press has its own timer", async () => {
    render(<CopyButton text="x" toHost={clipboard} />);
    const title = () => screen.getByRole("button").getAttribute("title");
    await press();
    act(() => vi.advanceTimersByTime(1199));
    expect(title()).toBe("Copied");
    act(() => vi.advanceTimersByTime(1));
    expect(title()).toBe("Copy");
    expect(screen.getByRole("button").querySelector("svg")).toHaveAttribute("aria-hidden", "true");

    await press(); // t = 0
    act(() => vi.advanceTimersByTime(600));
    await press(); // t = 600
    act(() => vi.advanceTimersByTime(600)); // the first timer runs out
    expect(title()).toBe("Copy");
    await press(); // t = 1200
    act(() => vi.advanceTimersByTime(600)); // the second timer runs out
    expect(title()).toBe("Copy");
  });
});
