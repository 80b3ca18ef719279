import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { SpeakerName } from "./SpeakerName";

function edit(to: string, finish: (field: HTMLElement) => void) {
  const onSave = vi.fn();
  render(<SpeakerName name="Speaker 1" onSave={onSave} />);
  fireEvent.doubleClick(screen.getByRole("button", { name: "Speaker 1" }));
  const field = screen.getByRole("textbox", { name: "Speaker name" });
  expect(field).toHaveFocus();
  fireEvent.change(field, { target: { value: to } });
  finish(field);
  return onSave;
}

const enter = (field: HTMLElement) => fireEvent.keyDown(field, { key: "Enter" });
const escape = (field: HTMLElement) => fireEvent.keyDown(field, { key: "Escape" });
const blur = (field: HTMLElement) => fireEvent.blur(field);

describe("SpeakerName", () => {
  it.each([
    ["Enter saves the trimmed name", "  Ann ", enter, [["Speaker 1", "Ann"]]],
    ["losing the focus saves", "Bo", blur, [["Speaker 1", "Bo"]]],
    ["Escape sends nothing", "Cy", escape, []],
    ["a blank name sends nothing", "   ", enter, []],
    ["an unchanged name sends nothing", "Speaker 1 ", enter, []],
  ])("%s", (_name, to, finish, saved) => {
    const onSave = edit(to, finish);
    expect(onSave.mock.calls).toEqual(saved);
    expect(screen.getByRole("button", { name: "Speaker 1" })).toHaveAttribute(
      "title",
      "Double-click to rename",
    );
  });
});
