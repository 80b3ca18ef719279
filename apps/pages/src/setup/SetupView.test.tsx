import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api, type Bootstrap } from "../api";
import { makeRunner } from "../root/runner";
import { SetupView } from "./SetupView";

vi.mock("../api", async (original) => {
  const real = await original<typeof import("../api")>();
  return {
    ...real,
    api: {
      saveCloud: vi.fn(),
      deskShare: vi.fn(),
      invitePack: vi.fn(),
      clipboard: vi.fn(),
      createUser: vi.fn(),
      setPassword: vi.fn(),
      selectAccount: vi.fn(),
    },
  };
});
const mocked = vi.mocked(api);

let errors: (string | null)[];
let reloads: number;

const boot = (extra: Partial<Bootstrap> = {}): Bootstrap => ({
  user: { id: "u1", display: "Ed" },
  users: [
    { id: "u1", handle: "ed", display: "Ed", role: "app-admin" },
    { id: "u2", handle: "ann", display: "Ann", role: "editor" },
  ],
  accounts: [{ id: "a1", handle: "desk", name: "Desk", status: "active" }],
  workspace: { name: "Night desk", active_account_id: "a1" },
  connections: [
    { id: "neon", label: "Neon", status: "needs-auth" },
    { id: "r2", label: "R2", status: "needs-auth" },
    { id: "x", label: "X", status: "connected", phase: "setup" },
  ],
  can: { accounts: true, members: true, connections: true, app: true },
  gates: { propose: "open" },
  composer: {},
  ...extra,
});

function open(doc: Bootstrap = boot()) {
  const run = makeRunner({
    setBusy: () => {},
    setError: (e) => errors.push(e),
    reload: async () => {
      reloads += 1;
    },
  });
  render(<SetupView boot={doc} run={run} />);
}

const section = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const press = (name: string) =>
  act(async () => fireEvent.click(screen.getByRole("button", { name })));

beforeEach(() => {
  errors = [];
  reloads = 0;
  for (const fn of Object.values(mocked)) fn.mockReset();
  delete window.__WINDOW_SHELL__;
});
afterEach(() => {
  delete window.__WINDOW_SHELL__;
});

// A stand-in for the window's bridge object: a command's answer, or its rejection.
function bridge(answers: Record<string, unknown>) {
  const invoke = vi.fn(async (command: string) => {
    const answer = answers[command];
    if (answer && typeof answer === "object" && "reject" in answer) throw answer.reject;
    return answer;
  });
  window.__WINDOW_SHELL__ = { core: { invoke } };
  return invoke;
}

describe("application updates", () => {
  it.each([
    [
      "a newer version with notes",
      { current: "0.3.0", latest: "0.3.1", newer: true, notes: "Faster sync" },
      "Update 0.3.1 is ready — Faster sync.",
    ],
    [
      "a newer version without notes",
      { latest: "0.4.0", newer: true, notes: "" },
      "Update 0.4.0 is ready.",
    ],
    [
      "no newer version",
      { current: "0.3.0", latest: "0.3.0", newer: false },
      "This Mac is on 0.3.0. No update.",
    ],
    ["a rejection", { reject: "could not reach update feed" }, "could not reach update feed"],
  ])("Check for updates with %s", async (_name, answer, note) => {
    const invoke = bridge({ check_update: answer });
    open();
    section("app");
    await press("Check for updates");
    expect(invoke).toHaveBeenCalledWith("check_update");
    expect(screen.getByText(note)).toHaveClass("faint");
    // The note holds even a rejection: the action ends normally and reloads.
    expect(reloads).toBe(1);
    expect(errors.at(-1)).toBeNull();
  });

  it.each([
    [
      "an install",
      { ok: true, path: "/opt/TALVERN.app" },
      "Installed. Relaunch from /opt/TALVERN.app.",
    ],
    [
      "an install without a path",
      { ok: true, path: "" },
      "Installed. Relaunch from /Applications/TALVERN.app.",
    ],
    ["an install that did not end ok", { ok: false }, "Update failed."],
    ["a rejection", { reject: "download failed" }, "download failed"],
    ["an empty rejection", { reject: "" }, "Update failed."],
  ])("Install update with %s", async (_name, answer, note) => {
    bridge({ install_update: answer });
    open();
    section("app");
    await press("Install update");
    expect(screen.getByText(note)).toBeInTheDocument();
  });

  it.each([
    ["Check for updates", "Open the Mac app to check for updates."],
    ["Install update", "Open the Mac app to install an update."],
  ])("%s outside the application's window", async (name, note) => {
    open();
    section("app");
    await press(name);
    expect(screen.getByText(note)).toBeInTheDocument();
  });
});

describe("app section", () => {
  it("shares on the network and restarts the host, or asks for it in a plain browser", async () => {
    mocked.deskShare.mockResolvedValue({
      desk: { lan: true, lan_urls: [], desk_url: "http://10.0.0.5:7461" },
    });
    open(boot({ desk: undefined }));
    section("app");
    expect(screen.getByRole("heading", { name: "Version 0.3.0" })).toBeInTheDocument();
    expect(screen.getByText(/Public desk: not published yet\.$/)).toBeInTheDocument();
    await press("Share on this network");
    expect(mocked.deskShare).toHaveBeenCalledWith({ lan: true });
    expect(
      screen.getByText("LAN on. Desk: http://10.0.0.5:7461. Restarted: restart the host."),
    ).toBeInTheDocument();

    const invoke = bridge({ host_restart: { up: true } });
    await press("Share on this network");
    expect(invoke).toHaveBeenCalledWith("host_restart");
    expect(
      screen.getByText("LAN on. Desk: http://10.0.0.5:7461. Restarted: yes."),
    ).toBeInTheDocument();
  });

  it("keeps the gate code after Save and test and empties the credentials", async () => {
    mocked.saveCloud.mockResolvedValue({});
    open();
    section("app");
    const gate = screen.getByLabelText("Gate code");
    fireEvent.change(gate, { target: { value: "G-7" } });
    section("connections");
    const neon = screen.getByText("Neon").closest(".card") as HTMLElement;
    fireEvent.change(within(neon).getByLabelText("DATABASE_URL"), {
      target: { value: "postgresql://x" },
    });
    fireEvent.change(screen.getByLabelText("Secret"), { target: { value: "s3cret" } });
    await act(async () =>
      fireEvent.click(within(neon).getByRole("button", { name: "Save and test" })),
    );
    expect(mocked.saveCloud).toHaveBeenCalledWith({
      DATABASE_URL: "postgresql://x",
      R2_ACCOUNT_ID: "",
      R2_ACCESS_KEY_ID: "",
      R2_SECRET_ACCESS_KEY: "s3cret",
      R2_BUCKET: "talvern-media",
      TALVERN_GATE_CODE: "G-7",
    });
    // No result for the card: "Saved", under both cloud cards.
    expect(screen.getAllByText("Saved")).toHaveLength(2);
    expect(within(neon).getByLabelText("DATABASE_URL")).toHaveValue("");
    expect(screen.getByLabelText("Secret")).toHaveValue("");
    expect(screen.getByLabelText("Bucket")).toHaveValue("talvern-media");
    section("app");
    expect(screen.getByLabelText("Gate code")).toHaveValue("G-7");
  });

  it("shows a connection that is being set up without On or Off", () => {
    open();
    section("connections");
    const x = screen.getByText("X").closest(".card") as HTMLElement;
    expect(within(x).getByText("being set up")).toHaveClass("badge", "warn");
    expect(within(x).getByText("Being set up.")).toBeInTheDocument();
    expect(within(x).queryByRole("button", { name: /^(On|Off)$/ })).toBeNull();
  });
});

describe("members", () => {
  it.each<[string, object, string | number]>([
    ["no user", {}, "bo"],
    ["id 0", { user: { id: 0, handle: "bo2" } }, 0],
    ["an empty id", { user: { id: "", handle: "bo2" } }, "bo2"],
    ["a null id and an empty handle", { user: { id: null, handle: "" } }, "bo"],
  ])("creates a member and copies the invite for the answer with %s", async (_name, answer, id) => {
    mocked.createUser.mockResolvedValue(answer);
    mocked.invitePack.mockResolvedValue({ text: "join here", handle: "bo" });
    mocked.clipboard.mockResolvedValue({});
    open();
    section("members");
    fireEvent.change(screen.getByLabelText("Handle"), { target: { value: "bo" } });
    fireEvent.change(screen.getByLabelText(/^Password \(optional/), { target: { value: "   " } });
    await press("Create & copy invite");
    expect(mocked.createUser).toHaveBeenCalledWith({ handle: "bo", display: "", role: "editor" });
    expect(mocked.invitePack).toHaveBeenCalledWith({ user_id: id });
    expect(mocked.clipboard).toHaveBeenCalledWith("join here");
    expect(screen.getByText("Copied invite for @bo. Paste into iMessage.")).toHaveClass("lede");
    expect(screen.getByLabelText("Handle")).toHaveValue("");
  });

  // Ids that name members of every plain object.
  it.each(["__proto__", "constructor", "toString", "hasOwnProperty"])(
    "keeps the new password of a member whose id is %j apart",
    async (id) => {
      mocked.setPassword.mockResolvedValue({});
      const users = [
        { id: "u1", handle: "ed", display: "Ed", role: "app-admin" },
        { id, handle: "bo", display: "Bo", role: "editor" },
      ];
      open(boot({ users }));
      section("members");
      const bo = screen.getByText("Bo").closest(".card") as HTMLElement;
      const field = within(bo).getByLabelText("New password");
      expect(field).toHaveValue("");
      expect(within(bo).getByRole("button", { name: "Set password" })).toBeDisabled();
      fireEvent.change(field, { target: { value: " s3cret " } });
      const ed = screen.getByText("Ed").closest(".card") as HTMLElement;
      expect(within(ed).getByLabelText("New password")).toHaveValue("");
      await act(async () =>
        fireEvent.click(within(bo).getByRole("button", { name: "Set password" })),
      );
      expect(mocked.setPassword).toHaveBeenCalledWith(id, " s3cret ");
      expect(within(bo).getByLabelText("New password")).toHaveValue("");
    },
  );

  it.each<[string, boolean, object]>([
    ["Copy invite link", true, { user_id: "u2" }],
    ["Reset sign-in link", true, { user_id: "u2", reset: true }],
    ["Copy join link & code", false, {}],
  ])("%s shows the host's refusal and keeps the note", async (name, onCard, request) => {
    mocked.invitePack.mockResolvedValueOnce({ text: "join", handle: "ann" });
    mocked.clipboard.mockResolvedValue({});
    open();
    section("members");
    const ann = screen.getByText("Ann").closest(".card") as HTMLElement;
    await act(async () =>
      fireEvent.click(within(ann).getByRole("button", { name: "Copy invite link" })),
    );
    expect(screen.getByText("Copied invite for @ann. Paste into iMessage.")).toBeInTheDocument();
    mocked.invitePack.mockRejectedValue(new Error("no such member"));
    const scope = onCard
      ? (screen.getByText("Ann").closest(".card") as HTMLElement)
      : document.body;
    await act(async () => fireEvent.click(within(scope).getByRole("button", { name })));
    expect(mocked.invitePack).toHaveBeenLastCalledWith(request);
    expect(errors.at(-1)).toBe("no such member");
    expect(screen.getByText("Copied invite for @ann. Paste into iMessage.")).toBeInTheDocument();
    expect(reloads).toBe(0);
  });

  // Each copy, the three direct ones and the one after creating a member.
  const COPIES: [string, boolean][] = [
    ["Copy invite link", true],
    ["Reset sign-in link", true],
    ["Copy join link & code", false],
    ["Create & copy invite", false],
  ];
  it.each(
    COPIES.flatMap(([name, onCard]) =>
      [{ text: null, handle: "ann" }, { handle: "ann" }, { text: "", handle: "ann" }].map(
        (answer) => [name, onCard, answer] as const,
      ),
    ),
  )("%s with the answer %j copies nothing and says so", async (name, onCard, answer) => {
    mocked.invitePack.mockResolvedValueOnce({ text: "join", handle: "ann" });
    mocked.clipboard.mockResolvedValue({});
    mocked.createUser.mockResolvedValue({ user: { id: "u3", handle: "bo" } });
    open();
    section("members");
    const ann = () => screen.getByText("Ann").closest(".card") as HTMLElement;
    await act(async () =>
      fireEvent.click(within(ann()).getByRole("button", { name: "Copy invite link" })),
    );
    expect(mocked.clipboard).toHaveBeenCalledTimes(1);
    mocked.invitePack.mockResolvedValue(answer as { text?: string; handle?: string });
    fireEvent.change(screen.getByLabelText("Handle"), { target: { value: "bo" } });
    await act(async () =>
      fireEvent.click(within(onCard ? ann() : document.body).getByRole("button", { name })),
    );
    expect(mocked.invitePack).toHaveBeenCalledTimes(2);
    expect(errors.at(-1)).toBe("The host sent no invite text to copy.");
    expect(mocked.clipboard).toHaveBeenCalledTimes(1);
    expect(screen.getByText("Copied invite for @ann. Paste into iMessage.")).toBeInTheDocument();
    expect(screen.getByLabelText("Handle")).toHaveValue("bo");
  });

  it("marks oneself and keeps the last app-admin", () => {
    open();
    section("members");
    const ed = screen.getByText("Ed").closest(".card") as HTMLElement;
    expect(within(ed).getByText("@ed · you")).toBeInTheDocument();
    expect(within(ed).getByLabelText("Role")).toBeDisabled();
    expect(within(ed).getByRole("button", { name: "Delete" })).toBeDisabled();
    const ann = screen.getByText("Ann").closest(".card") as HTMLElement;
    expect(within(ann).getByLabelText("Role")).toBeEnabled();
    expect(within(ann).getByRole("button", { name: "Delete" })).toBeEnabled();
  });

  it("shows no controls without the members capability", () => {
    open(boot({ can: {} }));
    section("members");
    expect(screen.getAllByText("Only app-admin can manage members.")).toHaveLength(2);
    expect(screen.queryByText("Invite new member")).toBeNull();
  });
});

describe("accounts", () => {
  it("pauses, disables and numbers as the statuses say", () => {
    open(
      boot({
        accounts: [
          { id: "a1", handle: "desk", name: "Desk", status: "inactive" },
          { id: "a2", handle: "", name: "Night", status: "paused" },
        ],
      }),
    );
    const [first, second] = screen
      .getAllByText(/^@/)
      .map((el) => el.closest(".card") as HTMLElement);
    expect(within(first).getByRole("button", { name: "Using" })).toBeDisabled();
    expect(within(second).getByText("@Night")).toBeInTheDocument();
    expect(within(second).getByText("paused")).toHaveClass("badge", "warn");
    expect(within(second).getByRole("button", { name: "Activate" })).toBeInTheDocument();
    expect(within(second).getByRole("button", { name: "Delete" })).toBeEnabled();
  });
});
