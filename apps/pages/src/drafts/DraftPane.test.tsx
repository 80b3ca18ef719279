import { act, fireEvent, render, screen } from "@testing-library/react";
import { useEffect, useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { api, type Composer } from "../api";
import { makeRunner } from "../root/runner";
import { createClipGate } from "../client/clipGate";
import { DraftPane } from "./DraftPane";
import { useDraftSaver, type DraftSaver } from "./useDraftSaver";
import { later } from "../shared/later";

vi.mock("../api", async (original) => ({
  ...(await original<typeof import("../api")>()),
  api: {
    saveComposer: vi.fn(),
    grammar: vi.fn(),
    propose: vi.fn(),
    copy: vi.fn(),
    applyRevised: vi.fn(),
    applyIssue: vi.fn(),
    clipboard: vi.fn(),
  },
}));
const mocked = vi.mocked(api);

let errors: (string | null)[];
let order: string[];

function Harness({
  composer = {},
  initial = "",
  ownBoot,
  onSaver,
}: {
  composer?: Composer;
  initial?: string;
  ownBoot?: boolean;
  onSaver?: (saver: DraftSaver) => void;
}) {
  const [busy, setBusy] = useState<string | null>(null);
  const [gate] = useState(createClipGate);
  const saver = useDraftSaver(gate);
  onSaver?.(saver);
  const { loaded, mark } = saver;
  useEffect(() => loaded("member a", initial, mark()), [loaded, mark, initial]);
  const [run] = useState(() =>
    makeRunner({ setBusy, setError: (e) => errors.push(e), reload: async () => {} }),
  );
  return (
    <DraftPane
      composer={composer}
      busy={busy}
      gateOpen
      transcribing={false}
      hasCues={false}
      saver={saver}
      ownBoot={ownBoot}
      run={run}
      onProposals={() => {}}
    />
  );
}

const area = () => screen.getByPlaceholderText("Your draft");
const button = (name: string) => screen.getByRole("button", { name });

beforeEach(() => {
  errors = [];
  order = [];
  for (const fn of Object.values(mocked)) fn.mockReset();
  mocked.copy.mockImplementation(async () => {
    order.push("copy");
    return {};
  });
  mocked.grammar.mockImplementation(async (body: string) => {
    order.push(`grammar ${body}`);
    return {};
  });
});

describe("draft pane", () => {
  it("counts the draft in UTF-16 code units", () => {
    render(<Harness initial={"Fire 🔥\nat six"} />);
    expect(screen.getByText("14 chars")).toHaveClass("draft-meta", "faint");
  });

  it.each([
    ["Send to X", "copy"],
    ["Grammar", "grammar Fire at the harbour"],
  ])("%s waits for the save that losing the focus started", async (name, call) => {
    const save = later();
    mocked.saveComposer.mockImplementation(async (fields) => {
      order.push(`save ${fields.body}`);
      return save.promise as Promise<Record<string, any>>;
    });
    render(<Harness initial="Fire" />);
    fireEvent.change(area(), { target: { value: "Fire at the harbour" } });
    fireEvent.blur(area());
    await act(async () => fireEvent.click(button(name)));
    expect(order).toEqual(["save Fire at the harbour"]);
    await act(async () => save.resolve({}));
    expect(order).toEqual(["save Fire at the harbour", call]);
    expect(mocked.saveComposer).toHaveBeenCalledTimes(1);
  });

  it("saves an edit that never left the field before sending", async () => {
    mocked.saveComposer.mockImplementation(async (fields) => {
      order.push(`save ${fields.body}`);
      return {};
    });
    render(<Harness initial="Old" />);
    fireEvent.change(area(), { target: { value: "New text on screen" } });
    await act(async () => fireEvent.click(button("Send to X")));
    expect(order).toEqual(["save New text on screen", "copy"]);
  });

  it("sends nothing when the draft cannot be saved, and says why", async () => {
    mocked.saveComposer.mockRejectedValue(new Error("the draft is locked"));
    render(<Harness initial="Old" />);
    fireEvent.change(area(), { target: { value: "Newer" } });
    fireEvent.blur(area());
    await act(async () => fireEvent.click(button("Send to X")));
    expect(mocked.copy).not.toHaveBeenCalled();
    expect(errors.at(-1)).toBe("the draft is locked");
    expect(area()).toHaveValue("Newer");
  });

  it("shows a failed save until the member types over it", async () => {
    mocked.saveComposer.mockRejectedValue(new Error("Internal Server Error"));
    render(<Harness initial="Old" />);
    fireEvent.change(area(), { target: { value: "Newer" } });
    await act(async () => fireEvent.blur(area()));
    expect(screen.getByRole("alert")).toHaveTextContent("Internal Server Error");
    expect(area()).toHaveValue("Newer");
    fireEvent.change(area(), { target: { value: "Newer still" } });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("sends one save at a time, and then the latest text", async () => {
    const save = later();
    mocked.saveComposer.mockImplementation(async (fields) => {
      order.push(`save ${fields.body}`);
      return save.promise as Promise<Record<string, any>>;
    });
    render(<Harness initial="" />);
    for (const text of ["a", "ab", "abc"]) {
      fireEvent.change(area(), { target: { value: text } });
      fireEvent.blur(area());
    }
    await act(async () => {});
    expect(order).toEqual(["save a"]);
    await act(async () => save.resolve({}));
    expect(order).toEqual(["save a", "save abc"]);
  });

  it("applies an issue after the save and takes the answer's body", async () => {
    mocked.saveComposer.mockResolvedValue({});
    mocked.applyIssue.mockResolvedValue({ composer: { body: "The fire." } });
    const issue = { id: "g1", from: "fire", to: "fire.", reason: "no full stop" };
    render(<Harness initial="The fire" composer={{ issues: [issue], revised: "The fire." }} />);
    expect(screen.getByText("fire → fire.")).toBeInTheDocument();
    expect(screen.getByText("The fire.", { selector: "pre.revised" })).toBeInTheDocument();
    fireEvent.change(area(), { target: { value: "The fire!" } });
    await act(async () => fireEvent.click(button("Apply")));
    expect(mocked.saveComposer.mock.invocationCallOrder[0]).toBeLessThan(
      mocked.applyIssue.mock.invocationCallOrder[0],
    );
    expect(mocked.applyIssue).toHaveBeenCalledWith(issue);
    expect(area()).toHaveValue("The fire.");
  });

  it("keeps text typed while Use this was on its way, and saves it", async () => {
    mocked.saveComposer.mockResolvedValue({});
    const answer = later<{ composer: Composer }>();
    mocked.applyRevised.mockReturnValue(answer.promise);
    render(<Harness initial="The fire" composer={{ revised: "The fire." }} />);
    await act(async () => fireEvent.click(button("Use this")));
    expect(mocked.applyRevised).toHaveBeenCalled();
    fireEvent.change(area(), { target: { value: "The fire, then more" } });
    await act(async () => answer.resolve({ composer: { body: "The fire." } }));
    expect(area()).toHaveValue("The fire, then more");
    expect(mocked.saveComposer).toHaveBeenLastCalledWith({ body: "The fire, then more" });
  });

  it("takes no typing while the box is handed over, says why, and is the member's again after", async () => {
    mocked.saveComposer.mockResolvedValue({});
    let saver!: DraftSaver;
    render(<Harness initial="Clip a's draft" onSaver={(s) => (saver = s)} />);
    const moved = later();
    let handOver!: Promise<unknown>;
    act(() => {
      handOver = saver.gate.alone(
        { why: "The box waits for the selected clip's draft.", not: "the clip was not changed" },
        async () => {
          const at = saver.mark();
          await moved.promise;
          saver.attach("Clip b's draft", at);
        },
      );
    });
    expect(area()).toHaveAttribute("readonly");
    expect(screen.getByRole("status")).toHaveTextContent(
      "The box waits for the selected clip's draft.",
    );
    fireEvent.change(area(), { target: { value: "typed during the wait" } });
    fireEvent.blur(area());
    expect(area()).toHaveValue("Clip a's draft");
    await act(async () => {
      moved.resolve(undefined);
      await handOver;
    });
    expect(area()).not.toHaveAttribute("readonly");
    expect(screen.queryByRole("status")).toBeNull();
    fireEvent.change(area(), { target: { value: "Clip b's draft, edited" } });
    await act(async () => fireEvent.blur(area()));
    expect(mocked.saveComposer.mock.calls).toEqual([[{ body: "Clip b's draft, edited" }]]);
  });

  it.each([
    ["", true, true],
    ["   \n", true, true],
    ["Words", false, false],
  ])("a draft of %j: Grammar disabled %s, Send disabled %s", (text, grammar, send) => {
    render(<Harness initial={text} />);
    expect(button("Grammar").hasAttribute("disabled")).toBe(grammar);
    expect(button("Send to X").hasAttribute("disabled")).toBe(send);
  });

  const grammarDone: Composer = {
    revised: "Clip a's draft.",
    issues: [{ id: "g1", from: "draft", to: "draft.", reason: "full stop" }],
  };

  it("shuts every action on the clip while a hand-over waits, whatever the busy label says", async () => {
    mocked.saveComposer.mockResolvedValue({});
    let saver!: DraftSaver;
    render(
      <Harness initial="Clip a's draft" composer={grammarDone} onSaver={(s) => (saver = s)} />,
    );
    const names = ["Grammar", "Compose", "Send to X", "Use this", "Apply"];
    const enabled = () => names.filter((name) => !button(name).hasAttribute("disabled"));
    expect(enabled()).toEqual(names);
    const moved = later();
    let handOver!: Promise<unknown>;
    act(() => {
      handOver = saver.gate.alone(
        { why: "The box waits for the selected clip's draft.", not: "the clip was not changed" },
        () => moved.promise,
      );
    });
    // No action runs: only the line shuts them, and the box says why.
    expect(enabled()).toEqual([]);
    expect(screen.getByRole("status")).toHaveTextContent(
      "The box waits for the selected clip's draft.",
    );
    fireEvent.click(button("Send to X"));
    await act(async () => {
      moved.resolve(undefined);
      await handOver;
    });
    expect(enabled()).toEqual(names);
    expect(mocked.copy).not.toHaveBeenCalled();
  });

  it("shows no revised text and no issue that the bootstrap holds for another clip", () => {
    render(<Harness initial="Clip b's draft" composer={grammarDone} ownBoot={false} />);
    expect(screen.queryByRole("button", { name: "Use this" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Apply" })).toBeNull();
  });

  it("posts the text on screen at the press; text saved after it waits for the post", async () => {
    const saved = later<Record<string, unknown>>();
    mocked.saveComposer.mockReturnValueOnce(saved.promise).mockResolvedValue({});
    const posted = later<Record<string, unknown>>();
    mocked.copy.mockImplementation(() => posted.promise);
    render(<Harness initial="Posted as typed" />);
    fireEvent.change(area(), { target: { value: "Posted as pressed" } });
    fireEvent.click(button("Send to X"));
    // Typed and left while the press's save is still on its way.
    fireEvent.change(area(), { target: { value: "Typed while posting" } });
    await act(async () => fireEvent.blur(area()));
    await act(async () => saved.resolve({}));
    expect(mocked.copy).toHaveBeenCalledOnce();
    expect(mocked.saveComposer.mock.calls).toEqual([[{ body: "Posted as pressed" }]]);
    await act(async () => posted.resolve({}));
    expect(mocked.saveComposer.mock.calls).toEqual([
      [{ body: "Posted as pressed" }],
      [{ body: "Typed while posting" }],
    ]);
    expect(area()).toHaveValue("Typed while posting");
  });
});
