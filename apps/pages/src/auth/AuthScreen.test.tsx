import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../api";
import { AuthScreen } from "./AuthScreen";

vi.mock("../api", () => ({
  api: {
    signup: vi.fn(),
    login: vi.fn(),
    claimInvite: vi.fn(),
    loopback: vi.fn(),
  },
}));
const mocked = vi.mocked(api);

function at(search: string) {
  window.history.replaceState(null, "", "/" + search);
}

function show(props: Partial<Parameters<typeof AuthScreen>[0]> = {}) {
  const onIn = vi.fn(async () => {});
  render(
    <AuthScreen hasUsers={true} loopbackUser={null} gateRequired={false} onIn={onIn} {...props} />,
  );
  return onIn;
}

const type = (label: string, value: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
const heading = () => screen.getByRole("heading", { level: 1 }).textContent;

beforeEach(() => {
  at("");
  for (const fn of [mocked.signup, mocked.login, mocked.claimInvite, mocked.loopback])
    fn.mockReset().mockResolvedValue({});
});
afterEach(() => {
  cleanup();
  at("");
});

describe("AuthScreen", () => {
  it.each([
    [true, "Sign in"],
    [false, "Create your desk"],
  ])("with hasUsers %j opens on %j", (hasUsers, title) => {
    show({ hasUsers });
    expect(heading()).toBe(title);
  });

  it("signs up with every field, the gate code from the address, and then calls onIn", async () => {
    at("?code=G-7");
    const onIn = show({ hasUsers: false, gateRequired: true });
    expect((screen.getByLabelText("Invite code") as HTMLInputElement).value).toBe("G-7");
    type("Your name", "Ann Lee");
    type("Handle", "ann");
    type("Password", "secret99");
    type("Workspace", "Night desk");
    type("Posting handle", "NightX");
    fireEvent.click(screen.getByRole("button", { name: "Create workspace" }));
    await waitFor(() => expect(onIn).toHaveBeenCalled());
    expect(mocked.signup).toHaveBeenCalledWith({
      handle: "ann",
      password: "secret99",
      display: "Ann Lee",
      workspace_name: "Night desk",
      account_handle: "NightX",
      account_name: "NightX",
      gate: "G-7",
    });
  });

  it("sends a hidden gate code too", async () => {
    at("?gate=G-8");
    show({ hasUsers: false, gateRequired: false });
    expect(screen.queryByLabelText("Invite code")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Create workspace" }));
    await waitFor(() => expect(mocked.signup).toHaveBeenCalled());
    expect(mocked.signup.mock.calls[0][0]).toMatchObject({ gate: "G-8", handle: "" });
  });

  it("keeps the sign-in form for a code on a desk with members", () => {
    at("?code=G-7");
    show({ hasUsers: true });
    expect(heading()).toBe("Sign in");
  });

  it("reads the address again when the desk's members come or go", () => {
    at("?code=G-7");
    const onIn = vi.fn(async () => {});
    const props = { loopbackUser: null, gateRequired: true, onIn };
    const { rerender } = render(<AuthScreen hasUsers={true} {...props} />);
    expect(heading()).toBe("Sign in");
    rerender(<AuthScreen hasUsers={false} {...props} />);
    expect(heading()).toBe("Create your desk");
    expect(screen.getByLabelText("Invite code")).toHaveValue("G-7");
  });

  it("turns an invite into the set-password form and claims it", async () => {
    at("?handle=bo&token=T-1");
    const onIn = show({ hasUsers: true });
    expect(heading()).toBe("Set your password");
    const password = screen.getByLabelText("Password") as HTMLInputElement;
    expect(password.autocomplete).toBe("new-password");
    expect((screen.getByLabelText("Handle") as HTMLInputElement).value).toBe("bo");
    type("Password", "longenough");
    fireEvent.click(screen.getByRole("button", { name: "Save password and enter" }));
    await waitFor(() => expect(onIn).toHaveBeenCalled());
    expect(mocked.claimInvite).toHaveBeenCalledWith("bo", "T-1", "longenough");
  });

  it("switches forms keeping the typed values, and a sign-up never sends the token", async () => {
    at("?invite=T-1");
    show({ hasUsers: true });
    type("Handle", "cy");
    fireEvent.click(screen.getByRole("button", { name: "Create a workspace" }));
    expect(heading()).toBe("Create your desk");
    expect((screen.getByLabelText("Handle") as HTMLInputElement).value).toBe("cy");
    fireEvent.click(screen.getByRole("button", { name: "Create workspace" }));
    await waitFor(() => expect(mocked.signup).toHaveBeenCalled());
    expect(JSON.stringify(mocked.signup.mock.calls[0][0])).not.toContain("T-1");
    fireEvent.click(screen.getByRole("button", { name: "I already have an account" }));
    expect(heading()).toBe("Set your password");
  });

  it("shows the host's refusal, keeps the values and enables the button again", async () => {
    mocked.login.mockRejectedValue(new Error("wrong handle or password"));
    const onIn = show();
    type("Handle", "ann");
    type("Password", "nope");
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    expect(screen.getByRole("button", { name: "…" })).toHaveProperty("disabled", true);
    expect(await screen.findByText("wrong handle or password")).toBeTruthy();
    expect(mocked.login).toHaveBeenCalledWith("ann", "nope");
    expect(onIn).not.toHaveBeenCalled();
    expect((screen.getByLabelText("Handle") as HTMLInputElement).value).toBe("ann");
    expect(screen.getByRole("button", { name: "Sign in" })).toHaveProperty("disabled", false);
  });

  it("shows a failing bootstrap load after a successful sign-in", async () => {
    const onIn = vi.fn(() => Promise.reject(new Error("Service Unavailable")));
    render(<AuthScreen hasUsers={true} loopbackUser={null} gateRequired={false} onIn={onIn} />);
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    expect(await screen.findByText("Service Unavailable")).toBeTruthy();
  });

  it("signs in as this Mac's member with one click", async () => {
    const onIn = show({ loopbackUser: { display: "Studio" } });
    fireEvent.click(screen.getByRole("button", { name: "This Mac · Studio" }));
    await waitFor(() => expect(onIn).toHaveBeenCalled());
    expect(mocked.loopback).toHaveBeenCalledWith();
    expect(mocked.login).not.toHaveBeenCalled();
  });
});
