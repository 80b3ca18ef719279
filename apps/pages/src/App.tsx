import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { api, type Bootstrap } from "./api";
import { AuthScreen } from "./auth/AuthScreen";
import { IntroSplash } from "./auth/IntroSplash";
import { useHeartbeat } from "./hooks/useHeartbeat";
import {
  activeAccounts,
  cameFromSplash,
  composingGate,
  currentAccount,
  draftLockNotice,
  peoplePresent,
  presenceFields,
  selectedAccountId,
  sessionSummary,
  tapeJobNotice,
  userChipText,
  userChipTitle,
} from "./root/derive";
import { LoadingScreen } from "./root/LoadingScreen";
import { NoticeBars } from "./root/NoticeBars";
import { makeRunner } from "./root/runner";
import { TabView } from "./root/TabView";
import type { TabId } from "./root/tabs";
import { TopBar } from "./root/TopBar";
import type { UpdateNotice } from "./root/types";
import { updateNotice } from "./root/version";
import { ViewBoundary } from "./root/ViewBoundary";
import { failureText } from "./shared/failureText";
import type { SessionSummary } from "./shared/types";

function pageSearch(): string | undefined {
  try {
    return window.location.search;
  } catch {
    return undefined;
  }
}

/** The whole desk page: intro, sign-in, and the desk with its top bar and tabs. */
export function App() {
  const [intro, setIntro] = useState(() => !cameFromSplash(pageSearch()));
  const [boot, setBoot] = useState<Bootstrap | null>(null);
  const [session, setSession] = useState<SessionSummary | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [tab, setTab] = useState<TabId>("desk");
  const [body, setBody] = useState("");
  const [busy, setBusy] = useState<string | null>(null);
  const [offline, setOffline] = useState(false);
  const [update, setUpdate] = useState<UpdateNotice | null>(null);

  const loadBootstrap = useCallback(async () => {
    const next = await api.bootstrap();
    setBoot(next);
    setBody(next.composer?.body || "");
    document.documentElement.setAttribute("data-theme", next.theme || "midnight");
    setOffline(false);
  }, []);

  const run = useMemo(
    () => makeRunner({ setBusy, setError, reload: loadBootstrap }),
    [loadBootstrap],
  );

  // A sign-in also clears what the reload after the last sign-out reported.
  const signIn = useCallback(async () => {
    await loadBootstrap();
    setError(null);
  }, [loadBootstrap]);

  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void (async () => {
      try {
        const doc = await api.session();
        setSession(sessionSummary(doc));
        if (!doc.user) return;
        await loadBootstrap();
      } catch (failure) {
        setOffline(true);
        setError(failureText(failure));
      }
    })();
  }, [loadBootstrap]);

  useEffect(() => {
    if (!boot) return;
    const deskVersion = boot.desk?.version;
    api.latestUpdate().then(
      (answer) => {
        const notice = updateNotice(deskVersion, answer);
        if (notice) setUpdate(notice);
      },
      () => {},
    );
  }, [boot]);

  useHeartbeat(
    boot !== null,
    () => api.presence(presenceFields(tab, boot as Bootstrap)),
    (ok) => setOffline(!ok),
    [boot, tab],
  );

  const selectClip = useCallback(
    async (path: string) => {
      try {
        await api.saveComposer({ body });
      } catch {
        return;
      }
      await run("select", async () => {
        const answer = await api.selectClip(path);
        setBody(answer.composer?.body || "");
      });
    },
    [run, body],
  );

  const signOut = () =>
    run("out", async () => {
      await api.logout();
      setSession(sessionSummary(await api.session()));
      setBoot(null);
    });

  const accounts = useMemo(() => (boot ? activeAccounts(boot) : []), [boot]);

  if (intro) return <IntroSplash onDone={() => setIntro(false)} />;
  if (!boot) {
    if (session)
      return (
        <AuthScreen
          hasUsers={session.hasUsers}
          loopbackUser={session.loopbackUser}
          gateRequired={session.gateRequired}
          onIn={signIn}
        />
      );
    return <LoadingScreen offline={offline} error={error} />;
  }

  const current = currentAccount(boot);
  const gate = composingGate(boot);
  const people = peoplePresent(boot);
  return (
    <div className="app">
      <TopBar
        tab={tab}
        onTab={setTab}
        active={accounts}
        current={current}
        selectedAccount={selectedAccountId(boot, current)}
        onAccount={(id) => void run("account", () => api.selectAccount(id))}
        chipText={userChipText(people, busy, gate, boot.user?.display)}
        chipTitle={userChipTitle(people)}
        onSignOut={() => void signOut()}
      />
      <div className="workspace">
        <NoticeBars
          offline={offline}
          update={update}
          lockNotice={draftLockNotice(boot)}
          jobNotice={tapeJobNotice(boot)}
          error={error}
          busy={busy}
        />
        {/* A new key per tab: coming back to a tab whose view failed builds it afresh. */}
        <ViewBoundary key={tab}>
          <TabView
            tab={tab}
            boot={boot}
            body={body}
            setBody={setBody}
            busy={busy}
            grokGate={gate}
            onSelect={selectClip}
            run={run}
          />
        </ViewBoundary>
      </div>
    </div>
  );
}
