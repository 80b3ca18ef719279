import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { api, type Bootstrap } from "./api";
import { App } from "./App";

vi.mock("./api", () => ({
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

// The tab views are other screens; a stand-in reaches the root's clip selection.
// The Ops stand-in fails while `opsFails` is set.
const failing = vi.hoisted(() => ({ ops: false }));
vi.mock("./root/TabView", () => ({
  TabView: (p: { tab: string; onSelect: (path: string) => void }) => {
    if (p.tab === "ops" && failing.ops) throw new Error("cannot read properties of undefined");
    return <button onClick={() => p.onSelect("clips/a.mp4")}>view of {p.tab}</button>;
  },
}));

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
    fireEvent.click(await screen.findByText("view of desk"));
    await waitFor(() => expect(mocked.saveComposer).toHaveBeenCalledWith({ body: "draft one" }));
    expect(mocked.selectClip).not.toHaveBeenCalled();
    expect(screen.queryByText("locked")).toBeNull();
  });

  it("selects a clip after saving the draft, through the runner", async () => {
    mocked.saveComposer.mockResolvedValue({});
    mocked.selectClip.mockResolvedValue({ composer: { body: "" } });
    open();
    fireEvent.click(await screen.findByText("view of desk"));
    await waitFor(() => expect(mocked.selectClip).toHaveBeenCalledWith("clips/a.mp4"));
    await waitFor(() => expect(mocked.bootstrap).toHaveBeenCalledTimes(2));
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
    expect(mocked.presence).toHaveBeenLastCalledWith({ tab: "desk" });
    mocked.presence.mockResolvedValue({});
    fireEvent.click(screen.getByRole("button", { name: "Ops" }));
    expect(screen.getByRole("button", { name: "Ops" })).toHaveClass("on");
    expect(mocked.presence).toHaveBeenLastCalledWith({ tab: "ops" });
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
});
