import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../api";
import { AgentPanel } from "./AgentPanel";

vi.mock("../api", async (original) => ({
  ...(await original<typeof import("../api")>()),
  api: { chat: vi.fn() },
}));
const chat = vi.mocked(api.chat);

beforeEach(() => {
  chat.mockReset();
});

const input = () => screen.getByRole("textbox");

describe("AgentPanel", () => {
  it("sends on Enter, not on Shift+Enter, and shows the host's thread", async () => {
    const onApplied = vi.fn();
    chat.mockResolvedValue({
      thread: {
        messages: [
          { role: "user", content: "tighten it" },
          { role: "assistant", content: "Done." },
        ],
      },
      composer: {},
    });
    render(<AgentPanel ready reason="open" onApplied={onApplied} />);
    fireEvent.change(input(), { target: { value: "  tighten it " } });
    // A send would reach the host only after its first await: let it have its turn.
    await act(async () => fireEvent.keyDown(input(), { key: "Enter", shiftKey: true }));
    expect(chat).not.toHaveBeenCalled();
    await act(async () => fireEvent.keyDown(input(), { key: "Enter" }));
    expect(chat).toHaveBeenCalledWith("tighten it", "chat");
    expect(screen.getByText("Done.")).toHaveClass("bubble", "assistant");
    // A composer without a body empties the draft.
    expect(onApplied).toHaveBeenCalledWith({}, undefined);
    expect(input()).toHaveValue("");
  });

  it.each([
    ["user", "bubble user"],
    ["assistant", "bubble assistant"],
    ["assistant splash", "bubble"],
    ["splash", "bubble"],
    ["", "bubble"],
    [undefined, "bubble"],
    [7, "bubble"],
  ])("draws a message of role %j with the classes %j", async (role, classes) => {
    chat.mockResolvedValue({ thread: { messages: [{ role, content: "Hi." } as never] } });
    render(<AgentPanel ready reason="open" onApplied={() => {}} />);
    fireEvent.change(input(), { target: { value: "hello" } });
    await act(async () => fireEvent.keyDown(input(), { key: "Enter" }));
    expect(screen.getByText("Hi.").className).toBe(classes);
  });

  it("keeps the message and shows the failure", async () => {
    chat.mockImplementation(async () => {
      throw new Error("the agent is busy");
    });
    render(<AgentPanel ready reason="open" onApplied={() => {}} />);
    fireEvent.change(input(), { target: { value: "hello" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Send" })));
    expect(screen.getByText("hello")).toHaveClass("bubble", "user");
    expect(screen.getByText("the agent is busy")).toHaveClass("issue");
  });

  it("waits for the draft's save before the agent works on it, and hands its word to the answer", async () => {
    let saved = () => {};
    const beforeSend = vi.fn(() => new Promise<string>((done) => (saved = () => done("mark"))));
    const onApplied = vi.fn();
    chat.mockResolvedValue({ thread: { messages: [] }, composer: { body: "Short." } });
    render(<AgentPanel ready reason="open" onApplied={onApplied} beforeSend={beforeSend} />);
    fireEvent.change(input(), { target: { value: "rewrite it" } });
    await act(async () => fireEvent.keyDown(input(), { key: "Enter" }));
    expect(beforeSend).toHaveBeenCalled();
    expect(chat).not.toHaveBeenCalled();
    await act(async () => saved());
    expect(chat).toHaveBeenCalledWith("rewrite it", "chat");
    expect(onApplied).toHaveBeenCalledWith({ body: "Short." }, "mark");
  });

  it("is shut while the composing gate is closed, and says why", () => {
    render(<AgentPanel ready={false} reason="needs xAI connection" onApplied={() => {}} />);
    expect(input()).toBeDisabled();
    expect(input()).toHaveAttribute("placeholder", "needs xAI connection");
    expect(screen.getByText("needs xAI connection", { selector: ".faint" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Send" })).toBeDisabled();
  });

  it("sends nothing while the clip's line is shut, by the button or by Enter", () => {
    const talk = vi.fn();
    render(
      <AgentPanel
        ready
        reason="open"
        shut="The box waits for the selected clip's draft."
        talk={talk}
      />,
    );
    fireEvent.change(input(), { target: { value: "make it short" } });
    expect(screen.getByRole("button", { name: "Send" })).toBeDisabled();
    fireEvent.keyDown(input(), { key: "Enter" });
    expect(talk).not.toHaveBeenCalled();
    expect(chat).not.toHaveBeenCalled();
  });
});
