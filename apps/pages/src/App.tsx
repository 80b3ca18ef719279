import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { api, clipGate, type Bootstrap } from "./api";
import { AuthScreen } from "./auth/AuthScreen";
import { IntroSplash } from "./auth/IntroSplash";
import { useHeartbeat } from "./hooks/useHeartbeat";
import { draftKey, type DraftMark } from "./drafts/draftQueue";
import { useLatest } from "./hooks/useLatest";
import { useDraftSaver } from "./drafts/useDraftSaver";
import { DeskBoundary } from "./root/DeskBoundary";
import { DeskScreen } from "./root/DeskScreen";
import { handOverRuns } from "./root/handOvers";
import { cameFromSplash, presenceFields, sessionSummary } from "./root/derive";
import { LoadingScreen } from "./root/LoadingScreen";
import { makeRunner } from "./root/runner";
import type { TabId } from "./root/tabs";
import type { UpdateNotice } from "./root/types";
import { updateNotice } from "./root/version";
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
  const [busy, setBusy] = useState<string | null>(null);
  const [offline, setOffline] = useState(false);
  const [update, setUpdate] = useState<UpdateNotice | null>(null);
  // The last sign-out went on before the draft's text had reached the host.
  const [draftUnsure, setDraftUnsure] = useState(false);
  const saver = useDraftSaver(clipGate);
  const { mark, loaded, attach, prepare, named, saved } = saver;
  // The count of hand-overs for which the bootstrap shown is the attached
  // clip's; null when it was asked while a hand-over waited or ran, or before
  // the last one left.
  const [bootFor, setBootFor] = useState<number | null>(null);
  // Reloads are not serialised: a bootstrap that comes back after a later one
  // was asked is dropped. Update answers are not matched to their bootstrap:
  // the last to arrive sets the notice.
  const bootLatest = useLatest();

  // A reload goes at once, whatever save is on its way; the draft it brings
  // replaces the box as the draft queue decides (the member's and the clip's
  // own draft, nothing typed since `since`, no save on its way).
  const loadBootstrap = useCallback(
    async (since?: DraftMark) => {
      const sent = mark();
      const current = bootLatest.ask();
      const fresh = clipGate.shut() === null ? clipGate.hands() : null;
      const names = clipGate.asks();
      const next = await api.bootstrap();
      if (!current()) return;
      setBoot(next);
      // After the host's clip was lost, this load says which it is: its draft fills the box.
      if (names()) {
        named(draftKey(next), next.composer?.body || "");
        setBootFor(clipGate.hands());
      } else {
        loaded(draftKey(next), next.composer?.body || "", sent, since);
        setBootFor(fresh === clipGate.hands() ? fresh : null);
      }
      document.documentElement.setAttribute("data-theme", next.theme || "midnight");
      setOffline(false);
    },
    [mark, loaded, named, bootLatest],
  );

  // The actions that move the host to another draft (the clip selection,
  // upload, sign-out, the posting account) take the clip's line alone.
  const run = useMemo(
    () =>
      handOverRuns(makeRunner({ setBusy, setError, mark, reload: loadBootstrap }), {
        gate: clipGate,
        prepare,
        reload: loadBootstrap,
      }),
    [mark, loadBootstrap, prepare],
  );

  // A sign-in also clears what the reload after the last sign-out reported.
  const signIn = useCallback(async () => {
    await loadBootstrap();
    setError(null);
    setDraftUnsure(false);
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
    (signal) => api.presence(presenceFields(tab, boot as Bootstrap), signal),
    (ok) => setOffline(!ok),
    [boot, tab],
  );

  // The draft is saved first, outside the runner: the box's hand-over.
  const selectClip = useCallback(
    (path: string) =>
      run("select", async () => {
        const at = mark();
        const answer = await api.selectClip(path);
        attach(answer.composer?.body || "", at);
      }),
    [run, mark, attach],
  );

  const signOut = () =>
    run("out", async () => {
      const at = mark();
      const unsure = !saved();
      await api.logout();
      // What the save before could not bring to the host goes with the member:
      // never shown or saved as the next one's.
      attach("", at);
      setDraftUnsure(unsure);
      setSession(sessionSummary(await api.session()));
      setBoot(null);
    });

  if (intro) return <IntroSplash onDone={() => setIntro(false)} />;
  if (!boot) {
    if (session)
      return (
        <AuthScreen
          hasUsers={session.hasUsers}
          loopbackUser={session.loopbackUser}
          gateRequired={session.gateRequired}
          draftUnsure={draftUnsure}
          onIn={signIn}
        />
      );
    return <LoadingScreen offline={offline} error={error} />;
  }

  return (
    <DeskBoundary
      boot={boot}
      offline={offline}
      error={error}
      onReload={() => void loadBootstrap().catch((failure) => setError(failureText(failure)))}
    >
      <DeskScreen
        boot={boot}
        tab={tab}
        setTab={setTab}
        saver={saver}
        ownBoot={bootFor !== null && bootFor === saver.hands}
        busy={busy}
        error={error}
        offline={offline}
        update={update}
        onSelect={selectClip}
        onSignOut={() => void signOut()}
        run={run}
      />
    </DeskBoundary>
  );
}
