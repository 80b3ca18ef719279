import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { CLIP_UNKNOWN } from "./api";
import type { TabViewProps } from "./root/TabView";

// The root against a host behind fetch (the real API table and its clip
// line): the tab's stand-in shows the box and why it is shut.
vi.mock("./root/TabView", () => ({
  TabView: (p: TabViewProps) => (
    <>
      <button onClick={() => p.onSelect("b")}>clip b</button>
      <textarea
        aria-label="Draft"
        value={p.saver.body}
        readOnly={p.saver.shut !== null}
        onChange={(event) => p.saver.typed(event.target.value)}
        onBlur={() => void p.saver.left()}
      />
      <p role="status">{p.saver.shut}</p>
    </>
  ),
}));

interface Host {
  attached: string;
  drafts: Record<string, string>;
  saves: string[];
  // The selection's answer is cut off after the host attached the clip.
  cut: boolean;
}
let host: Host;

const json = (body: unknown) =>
  new Response(JSON.stringify(body), {
    status: 200,
    headers: { "content-type": "application/json" },
  });

async function answer(path: string, init?: RequestInit): Promise<Response> {
  const body = init?.body ? JSON.parse(String(init.body)) : {};
  switch (path) {
    case "/api/session":
      return json({ user: { id: "u1" }, has_users: true });
    case "/api/bootstrap": {
      const boot = {
        user: { id: "u1", display: "Ann" },
        users: [],
        connections: [],
        gates: { propose: "open" },
        composer: { body: host.drafts[host.attached], media_path: host.attached },
      };
      return json(boot);
    }
    case "/api/clips/select":
      host.attached = body.path;
      if (host.cut) throw new TypeError("Failed to fetch");
      return json({ composer: { body: host.drafts[host.attached] } });
    case "/api/composer":
      host.saves.push(body.body);
      host.drafts[host.attached] = body.body;
      return json({});
    default:
      return json({});
  }
}

beforeEach(() => {
  host = {
    attached: "a",
    drafts: { a: "a's draft", b: "b's draft" },
    saves: [],
    cut: false,
  };
  vi.stubGlobal(
    "fetch",
    vi.fn((path: string, init?: RequestInit) => answer(path, init)),
  );
  window.history.replaceState(null, "", "/?from=splash");
});
afterEach(() => vi.unstubAllGlobals());

const area = () => screen.getByLabelText("Draft");

describe("a selection whose answer is lost after the host acted", () => {
  it("reloads the bootstrap before the box opens, and the box then holds the attached clip's draft", async () => {
    render(<App />);
    await waitFor(() => expect(area()).toHaveValue("a's draft"));
    host.cut = true;
    // The reload the loss asks for is held: meanwhile the box says the clip is not known.
    let release!: () => void;
    const held = new Promise<void>((done) => (release = done));
    const real = vi.mocked(fetch).getMockImplementation()!;
    vi.mocked(fetch).mockImplementation(async (path, init) => {
      if (path === "/api/bootstrap") await held;
      return real(path as string, init);
    });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "clip b" })));
    await waitFor(() => expect(screen.getByRole("status")).toHaveTextContent(CLIP_UNKNOWN));
    expect(screen.getByText("Failed to fetch")).toBeInTheDocument();
    fireEvent.change(area(), { target: { value: "typed for a, saved into b" } });
    fireEvent.blur(area());
    expect(area()).toHaveValue("a's draft");
    await act(async () => release());
    await waitFor(() => expect(area()).toHaveValue("b's draft"));
    expect(screen.getByRole("status")).toBeEmptyDOMElement();
    fireEvent.change(area(), { target: { value: "b's draft, edited" } });
    await act(async () => fireEvent.blur(area()));
    expect(host.saves).toEqual(["b's draft, edited"]);
    expect(host.drafts).toEqual({ a: "a's draft", b: "b's draft, edited" });
  });
});
