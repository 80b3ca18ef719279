import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { ANSWERS } from "./client/answers.fixture";

// The whole page against a host whose every answer that a screen reads is as
// bad as it gets, field by field of one wrong kind: every tab is used, every
// action whose answer is read is pressed, every poll answers, and no view stops.
// Only the host is faked: the page's own fetch() gets the answers.

const KINDS: [string, unknown][] = [
  ["null", null],
  ["a number", 42],
  ["a text", "x"],
  ["an object", {}],
  ["a list", ["x"]],
];

// Every field of the answer replaced by the value.
const everyField = (doc: object, value: unknown) =>
  Object.fromEntries(Object.keys(doc).map((key) => [key, value]));

// Every text, number and flag at any depth replaced by the value, and every list
// led by an entry that is the value itself.
function everyLeaf(doc: unknown, value: unknown): unknown {
  if (Array.isArray(doc)) return [value, ...doc.map((entry) => everyLeaf(entry, value))];
  if (doc !== null && typeof doc === "object") {
    return Object.fromEntries(Object.entries(doc).map(([k, v]) => [k, everyLeaf(v, value)]));
  }
  return value;
}

// The session and the bootstrap stay well-formed (their own table reads them):
// the desk must draw for its views to be tried.
const KEPT = ["/api/session", "/api/bootstrap"];

function serve(worst: (doc: object) => unknown) {
  const answers = new Map<string, unknown>();
  for (const [path, doc] of Object.entries(ANSWERS)) {
    answers.set(path, KEPT.includes(path) ? doc : worst(doc));
  }
  vi.stubGlobal(
    "fetch",
    vi.fn(async (address: string) => {
      const path = address.split("?")[0];
      return new Response(JSON.stringify(answers.get(path) ?? {}), { status: 200 });
    }),
  );
}

let logged: string[];
beforeEach(() => {
  vi.useFakeTimers();
  logged = [];
  vi.spyOn(console, "error").mockImplementation((...args) => void logged.push(args.join(" ")));
  window.history.replaceState(null, "", "/?from=splash");
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const settle = (ms = 50) => act(() => vi.advanceTimersByTimeAsync(ms));
async function press(element: Element) {
  await act(async () => fireEvent.click(element));
  await settle();
}
const button = (name: string) => screen.getByRole("button", { name });
function stillDrawn() {
  expect(screen.queryByText("This view stopped")).toBeNull();
  expect(screen.queryByRole("button", { name: "Reload the desk" })).toBeNull();
  expect(screen.getByRole("button", { name: "Sign out" })).toBeInTheDocument();
}
async function tab(name: string) {
  await press(within(document.querySelector("nav.topnav") as HTMLElement).getByText(name));
  stillDrawn();
}

const WORST = KINDS.flatMap(([name, value]): [string, (doc: object) => unknown][] => [
  [`every field ${name}`, (doc) => everyField(doc, value)],
  [`every text, number, flag and list entry ${name}`, (doc) => everyLeaf(doc, value)],
]);

describe.each(WORST)("answers with %s", (_name, worst) => {
  it("stop no view of any tab", async () => {
    serve(worst);
    render(<App />);
    await settle(0);
    await settle();
    stillDrawn();

    // Desk: the selection, the drafts' actions and the agent, the speech-to-text
    // choice, the transcription run, then Sync and the clips poll.
    await press(screen.getByText("B").closest("button") as HTMLElement);
    stillDrawn();
    await press(button("Compose"));
    await press(button("Use this"));
    await press(screen.getAllByRole("button", { name: "Apply" })[0]);
    stillDrawn();
    const message = screen.getByPlaceholderText("Message");
    fireEvent.change(message, { target: { value: "tighten it" } });
    await act(async () => fireEvent.keyDown(message, { key: "Enter" }));
    await settle();
    stillDrawn();
    const picker = document.querySelector(".stt-pick select") as HTMLSelectElement;
    await act(async () => fireEvent.change(picker, { target: { value: "base" } }));
    await settle();
    if (!button("Transcribe").hasAttribute("disabled")) await press(button("Transcribe"));
    await settle(5_000);
    stillDrawn();
    await press(button("Sync"));
    await settle(4_100);
    stillDrawn();

    // Monitors: the bootstrap's list, then the poll's.
    await tab("Monitors");
    await settle(4_100);
    stillDrawn();

    // Ops: the first pass at once, a probe run, the next pass.
    await tab("Ops");
    await settle();
    await press(button("Run"));
    await settle(3_100);
    stillDrawn();

    // Setup: an invite, a backup, the network sharing and a cloud key test.
    await tab("Setup");
    await press(button("members"));
    fireEvent.change(screen.getByLabelText("Handle"), { target: { value: "bo" } });
    await press(button("Create & copy invite"));
    await press(button("app"));
    await press(button("Backup desk now"));
    await press(screen.getByRole("button", { name: /on this network$/ }));
    await press(button("connections"));
    await press(screen.getAllByRole("button", { name: "Save and test" })[0]);
    stillDrawn();

    await tab("Desk");
    await settle(5_000);
    stillDrawn();
    // Every id of one value clashes as a key, which React only warns about.
    const clash = "Encountered two children with the same key";
    expect(logged.filter((line) => !line.includes(clash))).toEqual([]);
  });
});
