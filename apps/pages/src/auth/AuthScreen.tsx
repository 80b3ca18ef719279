import { useState } from "react";
import { api } from "../api";
import { BrandMark } from "../widgets/BrandMark";
import { failureText } from "../shared/failureText";
import type { SessionSummary } from "../shared/types";
import { readAuthParams, type AuthForm } from "./authParams";
import { AuthField } from "./AuthField";

interface Props {
  hasUsers: boolean;
  loopbackUser: SessionSummary["loopbackUser"];
  gateRequired: boolean;
  /** The member signed out before the draft's last text had reached the host. */
  draftUnsure?: boolean;
  onIn: () => Promise<void>;
}

const TEXTS = {
  signup: {
    title: "Create your desk",
    lede: "Your workspace. Your posting account. Transcribe on command, compose on click.",
    button: "Create workspace",
  },
  password: {
    title: "Set your password",
    lede: "This invite is for you. Choose a password (8+). Do not create a workspace.",
    button: "Save password and enter",
  },
  signin: {
    title: "Sign in",
    lede: "Same desk on this Mac or any invited Mac.",
    button: "Sign in",
  },
};

function search(): string | undefined {
  try {
    return window.location.search;
  } catch {
    return undefined;
  }
}

/** Sign-up, sign-in, an invite's set-password, and this Mac's member. The host judges every value. */
export function AuthScreen({
  hasUsers,
  loopbackUser,
  gateRequired,
  draftUnsure = false,
  onIn,
}: Props) {
  const [initial] = useState(() => readAuthParams(search(), hasUsers));
  const [form, setForm] = useState<AuthForm>(initial.form ?? (hasUsers ? "signin" : "signup"));
  const [handle, setHandle] = useState(initial.handle ?? "");
  const [password, setPassword] = useState("");
  const [name, setName] = useState("");
  const [workspace, setWorkspace] = useState("");
  const [postingHandle, setPostingHandle] = useState("");
  const [gate, setGate] = useState(initial.gate ?? "");
  const [token, setToken] = useState(initial.token ?? "");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  // The address is read again whenever the desk's members come or go.
  const [seenHasUsers, setSeenHasUsers] = useState(hasUsers);
  if (seenHasUsers !== hasUsers) {
    setSeenHasUsers(hasUsers);
    const taken = readAuthParams(search(), hasUsers);
    if (taken.handle) setHandle(taken.handle);
    if (taken.gate) setGate(taken.gate);
    if (taken.token) setToken(taken.token);
    if (taken.form) setForm(taken.form);
  }

  const submit = async (request: () => Promise<unknown>) => {
    setBusy(true);
    setError(null);
    try {
      await request();
      await onIn();
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setBusy(false);
    }
  };

  const kind = form === "signup" ? "signup" : token ? "password" : "signin";
  const texts = TEXTS[kind];
  const send = () => {
    if (kind === "signup")
      return api.signup({
        handle,
        password,
        display: name,
        workspace_name: workspace,
        account_handle: postingHandle,
        account_name: postingHandle,
        gate,
      });
    if (kind === "password") return api.claimInvite(handle, token, password);
    return api.login(handle, password);
  };

  return (
    <div className="auth rise">
      <div className="auth-card">
        <BrandMark />
        <h1>{texts.title}</h1>
        <p className="lede">{texts.lede}</p>
        {draftUnsure && <p className="issue">The last draft text may not have reached the desk.</p>}
        {error && <p className="issue">{error}</p>}
        <form
          onSubmit={(e) => {
            e.preventDefault();
            if (!busy) void submit(send);
          }}
        >
          {kind === "signup" ? (
            <>
              <AuthField caption="Your name" value={name} onChange={setName} autoComplete="name" />
              <AuthField
                caption="Handle"
                value={handle}
                onChange={setHandle}
                autoComplete="username"
              />
              <AuthField
                caption="Password"
                type="password"
                value={password}
                onChange={setPassword}
                autoComplete="new-password"
              />
              <AuthField
                caption="Workspace"
                value={workspace}
                onChange={setWorkspace}
                placeholder="My desk"
              />
              <AuthField
                caption="Posting handle"
                value={postingHandle}
                onChange={setPostingHandle}
                placeholder="YourXHandle"
              />
              {gateRequired && (
                <AuthField
                  caption="Invite code"
                  type="password"
                  value={gate}
                  onChange={setGate}
                  autoComplete="off"
                />
              )}
            </>
          ) : (
            <>
              <AuthField
                caption="Handle"
                value={handle}
                onChange={setHandle}
                autoComplete="username"
              />
              <AuthField
                caption="Password"
                type="password"
                value={password}
                onChange={setPassword}
                autoComplete={token ? "new-password" : "current-password"}
              />
            </>
          )}
          <button type="submit" className="btn primary" disabled={busy}>
            {busy ? "…" : texts.button}
          </button>
        </form>
        <div className="actions" style={{ marginTop: 12 }}>
          <button
            type="button"
            className="btn"
            onClick={() => setForm(form === "signup" ? "signin" : "signup")}
          >
            {form === "signup" ? "I already have an account" : "Create a workspace"}
          </button>
          {loopbackUser && (
            <button
              type="button"
              className="btn"
              disabled={busy}
              onClick={() => void submit(() => api.loopback())}
            >
              {"This Mac · " + (loopbackUser.display ?? "")}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
