import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { api, type Bootstrap } from "./api";
import { App } from "./App";
import type { TabViewProps } from "./root/TabView";

vi.mock("./api", async (original) => ({
  ...(await original<typeof import("./api")>()),
  api: {
    session: vi.fn(),
    bootstrap: vi.fn(),
    presence: vi.fn(),
    latestUpdate: vi.fn(),
    logout: vi.fn(),
    login: vi.fn(),
    selectAccount: vi.fn(),
    saveComposer: vi.fn(),
    selectClip: vi.fn(),
  },
}));

// The tab views are other screens; a stand-in reaches the root's clip selection,
// and the draft box and a reload as the Desk tab's text area and Sync do.
// The Ops stand-in fails while `failing.ops` is set, the top bar while `failing.topBar` is.
const failing = vi.hoisted(() => ({ ops: false, topBar: false }));
// What the stand-in's "reload here" action waits for.
const action = vi.hoisted(() => ({ next: async (): Promise<unknown> => undefined }));
vi.mock("./root/TabView", () => ({
  TabView: (p: TabViewProps) => {
    if (p.tab === "ops" && failing.ops) throw new Error("cannot read properties of undefined");
    return (
      <>
        <button onClick={() => p.onSelect("clips/a.mp4")}>view of {p.tab}</button>
        <textarea
          aria-label="Draft"
          value={p.saver.body}
          onChange={(event) => p.saver.typed(event.target.value)}
          onBlur={() => void p.saver.left()}
        />
        <button onClick={() => void p.run("sync", () => action.next())}>reload here</button>
      </>
    );
  },
}));
vi.mock("./root/TopBar", async (original) => {
  const real = await original<typeof import("./root/TopBar")>();
  return {
    TopBar: (p: Parameters<typeof real.TopBar>[0]) => {
      if (failing.topBar) throw new Error("the top bar could not draw");
      return real.TopBar(p);
    },
  };
});

const mocked = vi.mocked(api);

const boot = (extra: Partial<Bootstrap> = {}): Bootstrap => ({
  user: { id: "u1", display: "Ann" },
  users: [],
  connections: [],
  gates: { propose: "open" },
  composer: { body: "draft one" },
  account: { id: 7, handle: "nightdesk" },
  ...extra,
});

const signedIn = { user: { id: "u1" }, has_users: true };

function open(search = "?from=splash") {
  window.history.replaceState(null, "", "/" + search);
  return render(<App />);
}

beforeEach(() => {
  for (const fn of Object.values(mocked)) fn.mockReset();
  mocked.presence.mockResolvedValue({});
  mocked.latestUpdate.mockResolvedValue({});
  mocked.session.mockResolvedValue(signedIn);
  mocked.bootstrap.mockResolvedValue(boot());
  document.documentElement.removeAttribute("data-theme");
  failing.ops = false;
  failing.topBar = false;
  action.next = async () => undefined;
});

describe("App", () => {
  it("shows the intro unless the page came from the splash page", async () => {
    const { container, unmount } = open("?from=other");
    expect(container.querySelector(".splash")).not.toBeNull();
    unmount();
    open();
    expect(await screen.findByText("view of desk")).toBeInTheDocument();
  });

  it("stays on the loading screen with the offline text when the host is down", async () => {
    mocked.session.mockRejectedValue(new TypeError("Failed to fetch"));
    open();
    expect(await screen.findByText("Failed to fetch")).toBeInTheDocument();
    expect(screen.getByText(/^Desk is offline\. This Mac’s host is down/)).toBeInTheDocument();
  });

  it("opens the sign-in screen chosen by has_users when the session has no user", async () => {
    mocked.session.mockResolvedValue({ has_users: false });
    open();
    expect(await screen.findByRole("heading", { name: "Create your desk" })).toBeInTheDocument();
    expect(mocked.bootstrap).not.toHaveBeenCalled();
  });

  it.each([
    ["paper", "paper"],
    [undefined, "midnight"],
  ])("wears the bootstrap's theme %j as %j", async (theme, worn) => {
    mocked.bootstrap.mockResolvedValue(boot({ theme }));
    open();
    await screen.findByText("view of desk");
    expect(document.documentElement.getAttribute("data-theme")).toBe(worn);
  });

  it("clears the refusal of the reload after sign-out once a member signs in", async () => {
    open();
    await screen.findByText("view of desk");
    mocked.session.mockResolvedValue({ has_users: true });
    mocked.bootstrap.mockRejectedValue(new Error("not signed in"));
    fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    expect(await screen.findByRole("heading", { name: "Sign in" })).toBeInTheDocument();
    await waitFor(() => expect(mocked.bootstrap).toHaveBeenCalledTimes(2));
    expect(screen.queryByText("not signed in")).toBeNull();

    mocked.login.mockResolvedValue({});
    mocked.bootstrap.mockResolvedValue(boot());
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    expect(await screen.findByText("view of desk")).toBeInTheDocument();
    expect(screen.queryByText("not signed in")).toBeNull();
  });

  it("abandons a clip selection whose draft cannot be saved", async () => {
    mocked.saveComposer.mockRejectedValue(new Error("locked"));
    open();
    fireEvent.change(await screen.findByLabelText("Draft"), {
      target: { value: "draft one, edited" },
    });
    fireEvent.click(screen.getByText("view of desk"));
    await waitFor(() =>
      expect(mocked.saveComposer).toHaveBeenCalledWith({ body: "draft one, edited" }),
    );
    await act(async () => {});
    expect(mocked.selectClip).not.toHaveBeenCalled();
    expect(screen.getByLabelText("Draft")).toHaveValue("draft one, edited");
    expect(screen.queryByText("locked")).toBeNull();
  });

  it.each([
    ["after saving the edited draft", "draft one, edited", [{ body: "draft one, edited" }]],
    ["without a save when the host has the draft", "draft one", []],
  ])("selects a clip %s, through the runner", async (_name, text, saves) => {
    mocked.saveComposer.mockResolvedValue({});
    mocked.selectClip.mockResolvedValue({ composer: { body: "" } });
    open();
    fireEvent.change(await screen.findByLabelText("Draft"), { target: { value: text } });
    fireEvent.click(screen.getByText("view of desk"));
    await waitFor(() => expect(mocked.selectClip).toHaveBeenCalledWith("clips/a.mp4"));
    await waitFor(() => expect(mocked.bootstrap).toHaveBeenCalledTimes(2));
    expect(mocked.saveComposer.mock.calls.map(([fields]) => fields)).toEqual(saves);
    if (saves.length > 0)
      expect(mocked.saveComposer.mock.invocationCallOrder[0]).toBeLessThan(
        mocked.selectClip.mock.invocationCallOrder[0],
      );
  });

  it.each([
    ["0.2.9", undefined, null],
    [
      "0.3.1",
      "",
      "This app is 0.3.0. 0.3.1 is on the update feed. Setup → App → Check for updates.",
    ],
    [
      "0.3.1",
      "Faster trims",
      "This app is 0.3.0. 0.3.1 is on the update feed — Faster trims. Setup → App → Check for updates.",
    ],
  ])("feed version %s with notes %j", async (version, notes, bar) => {
    mocked.latestUpdate.mockResolvedValue({ version, notes });
    mocked.bootstrap.mockResolvedValue(boot({ desk: { version: "" } }));
    open();
    await screen.findByText("view of desk");
    await waitFor(() => expect(mocked.latestUpdate).toHaveBeenCalled());
    await act(async () => {});
    if (bar) expect(screen.getByText(bar)).toBeInTheDocument();
    else expect(screen.queryByText(/on the update feed/)).toBeNull();
  });

  it("beats presence with the tab, and a failed beat shows the desk offline", async () => {
    mocked.presence.mockRejectedValue(new TypeError("Failed to fetch"));
    open();
    await screen.findByText("view of desk");
    expect(
      await screen.findByText("Desk offline — the studio host is not reachable."),
    ).toBeInTheDocument();
    expect(mocked.presence).toHaveBeenLastCalledWith({ tab: "desk" }, expect.any(AbortSignal));
    mocked.presence.mockResolvedValue({});
    fireEvent.click(screen.getByRole("button", { name: "Ops" }));
    expect(screen.getByRole("button", { name: "Ops" })).toHaveClass("on");
    expect(mocked.presence).toHaveBeenLastCalledWith({ tab: "ops" }, expect.any(AbortSignal));
    await waitFor(() => expect(screen.queryByText(/^Desk offline/)).toBeNull());
  });

  it("shows a failing view's error in its place; the other tabs and a retry go on", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    failing.ops = true;
    open();
    await screen.findByText("view of desk");
    fireEvent.click(screen.getByRole("button", { name: "Ops" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "cannot read properties of undefined",
    );
    expect(screen.getByRole("button", { name: "Sign out" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Desk" }));
    expect(await screen.findByText("view of desk")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Ops" }));
    expect(await screen.findByRole("alert")).toBeInTheDocument();
    failing.ops = false;
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByText("view of ops")).toBeInTheDocument();
    vi.mocked(console.error).mockRestore();
  });

  it("switches the posting account by the id as the host gave it", async () => {
    mocked.bootstrap.mockResolvedValue(
      boot({
        account: undefined,
        accounts: [
          { id: 7, handle: "nightdesk", status: "active" },
          { id: 9, handle: "", name: "Morning", status: "active" },
          { id: 11, handle: "old", status: "inactive" },
        ],
        active_accounts: [{ id: 7, handle: "nightdesk" }],
      }),
    );
    mocked.selectAccount.mockResolvedValue({});
    open();
    const list = (await screen.findByRole("combobox", {
      name: "Posting account",
    })) as HTMLSelectElement;
    expect([...list.options].map((o) => o.textContent)).toEqual(["@nightdesk", "@Morning"]);
    expect(list.value).toBe("7");
    fireEvent.change(list, { target: { value: "9" } });
    await waitFor(() => expect(mocked.selectAccount).toHaveBeenCalledWith(9));
  });

  it("keeps the page when the desk screen cannot draw, and draws it with the next bootstrap", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    mocked.saveComposer.mockRejectedValue(new Error("Internal Server Error"));
    // Every answer is a new document, as every reload brings one.
    mocked.bootstrap.mockImplementation(async () => boot());
    open();
    const draft = await screen.findByLabelText("Draft");
    fireEvent.change(draft, { target: { value: "words not on the host" } });
    fireEvent.blur(draft);
    await waitFor(() => expect(mocked.saveComposer).toHaveBeenCalled());

    failing.topBar = true;
    const beats = mocked.presence.mock.calls.length;
    fireEvent.click(screen.getByRole("button", { name: "reload here" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("the top bar could not draw");
    // The heartbeat goes on: the new bootstrap's period starts with a beat.
    await waitFor(() => expect(mocked.presence.mock.calls.length).toBeGreaterThan(beats));

    failing.topBar = false;
    fireEvent.click(screen.getByRole("button", { name: "Reload the desk" }));
    expect(await screen.findByRole("button", { name: "Sign out" })).toBeInTheDocument();
    expect(screen.getByLabelText("Draft")).toHaveValue("words not on the host");
    vi.mocked(console.error).mockRestore();
  });

  it("reloads at once while a draft save is on its way, and leaves the box to that save", async () => {
    let saved!: () => void;
    mocked.saveComposer.mockImplementation(() => new Promise((done) => (saved = () => done({}))));
    open();
    const draft = await screen.findByLabelText("Draft");
    fireEvent.change(draft, { target: { value: "the newest draft" } });
    fireEvent.blur(draft);
    fireEvent.click(screen.getByRole("button", { name: "reload here" }));
    await waitFor(() => expect(mocked.bootstrap).toHaveBeenCalledTimes(2));
    await act(async () => {});
    expect(screen.getByText("Ann")).toBeInTheDocument();
    expect(screen.getByLabelText("Draft")).toHaveValue("the newest draft");
    await act(async () => saved());
    expect(screen.getByLabelText("Draft")).toHaveValue("the newest draft");
  });

  it("keeps and saves what was typed while an action ran; untouched, the reload's draft fills the box", async () => {
    mocked.saveComposer.mockResolvedValue({});
    let end!: () => void;
    action.next = () => new Promise<void>((done) => (end = done));
    open();
    const draft = await screen.findByLabelText("Draft");
    fireEvent.click(screen.getByRole("button", { name: "reload here" }));
    fireEvent.change(draft, { target: { value: "draft one, and more" } });
    await act(async () => end());
    await waitFor(() => expect(mocked.bootstrap).toHaveBeenCalledTimes(2));
    expect(screen.getByLabelText("Draft")).toHaveValue("draft one, and more");
    await waitFor(() =>
      expect(mocked.saveComposer).toHaveBeenCalledWith({ body: "draft one, and more" }),
    );

    mocked.bootstrap.mockResolvedValue(boot({ composer: { body: "the host's word" } }));
    action.next = async () => undefined;
    fireEvent.click(screen.getByRole("button", { name: "reload here" }));
    await waitFor(() => expect(screen.getByLabelText("Draft")).toHaveValue("the host's word"));
  });

  it("gives the next member their own draft, not the text whose save failed", async () => {
    mocked.saveComposer.mockRejectedValue(new Error("disk full"));
    open();
    const draft = await screen.findByLabelText("Draft");
    fireEvent.change(draft, { target: { value: "Ann's unsent words" } });
    fireEvent.blur(draft);
    await waitFor(() => expect(mocked.saveComposer).toHaveBeenCalled());
    mocked.session.mockResolvedValue({ has_users: true });
    mocked.bootstrap.mockRejectedValue(new Error("not signed in"));
    fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    await screen.findByRole("heading", { name: "Sign in" });

    mocked.login.mockResolvedValue({});
    mocked.bootstrap.mockResolvedValue(
      boot({ user: { id: "u2", display: "Bo" }, composer: { body: "Bo's draft" } }),
    );
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    expect(await screen.findByLabelText("Draft")).toHaveValue("Bo's draft");
  });
});

describe("answers that arrive late", () => {
  it("drop a bootstrap asked before a later one", async () => {
    open();
    await screen.findByText("view of desk");
    const asked: ((doc: Bootstrap) => void)[] = [];
    mocked.bootstrap.mockImplementation(() => new Promise((done) => asked.push(done)));
    fireEvent.click(screen.getByRole("button", { name: "reload here" }));
    fireEvent.click(screen.getByRole("button", { name: "reload here" }));
    await waitFor(() => expect(asked).toHaveLength(2));
    const chip = () => document.querySelector(".user-chip")?.textContent;
    await act(async () => asked[1](boot({ user: { id: "u1", display: "Newer" } })));
    await act(async () => asked[0](boot({ user: { id: "u1", display: "Older" } })));
    expect(chip()).toBe("Newer");
  });

  // Update answers are not matched to the bootstrap that asked for them.
  it("let the last update answer to arrive set the notice, whichever bootstrap asked", async () => {
    const updates: ((answer: object) => void)[] = [];
    mocked.latestUpdate.mockImplementation(() => new Promise((done) => updates.push(done)));
    mocked.bootstrap.mockImplementation(async () => boot());
    open();
    await screen.findByText("view of desk");
    await waitFor(() => expect(updates).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: "reload here" }));
    await waitFor(() => expect(updates).toHaveLength(2));

    await act(async () => updates[1]({ version: "0.3.1" }));
    await screen.findByText(/0\.3\.1 is on the update feed/);
    await act(async () => updates[0]({ version: "0.3.2" }));
    await screen.findByText(/0\.3\.2 is on the update feed/);
    expect(screen.queryByText(/0\.3\.1/)).toBeNull();
  });
});
