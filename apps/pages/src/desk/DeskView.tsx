import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import { api, refused, type Bootstrap, type Clip } from "../api";
import { useLatest } from "../hooks/useLatest";
import { usePoll } from "../hooks/usePoll";
import { AgentPanel } from "../drafts/AgentPanel";
import { DraftPane } from "../drafts/DraftPane";
import { DraftsList } from "../drafts/DraftsList";
import { draftActions } from "../drafts/clipActions";
import type { DraftSaver } from "../drafts/useDraftSaver";
import { useProposals } from "../drafts/useProposals";
import { ClipRail } from "./ClipRail";
import { keepShownClips } from "./clipList";
import { DownloadClipButton } from "./DownloadClipButton";
import { StageProgress } from "./StageProgress";
import { StepsStrip, type Step } from "./StepsStrip";
import { fetchingSelected, levelOf } from "./sttLevels";
import { trimCues } from "./tape";
import { TapeLaunch } from "./TapeLaunch";
import { sameJson } from "./sameJson";
import { keepShown } from "../shared/keepShown";
import { runTranscription, type TapePatch } from "./transcribeRun";
import { FollowedTranscript } from "./FollowedTranscript";
import { createPlayHead } from "./playHead";
import { TrimPlayer, type TrimPlayerHandle } from "./TrimPlayer";
import type { Cue, Proposal, Stt } from "../api";
import type { TapeStatus, TranscriptMode } from "./types";
import { useTapeWatch } from "./useTapeWatch";
import type { Run } from "../shared/types";

export const CLIP_POLL_MS = 4_000;
export const STT_POLL_MS = 2_000;

export interface DeskViewProps {
  boot: Bootstrap;
  /** The draft box and its saving, kept by the root: the draft text is `saver.body`. */
  saver: DraftSaver;
  /** The bootstrap's composer and tape are the attached clip's (default true). */
  ownBoot?: boolean;
  busy: string | null;
  grokGate: string;
  onSelect: (path: string) => unknown;
  run: Run;
}

interface Tape {
  status: TapeStatus;
  message: string | null;
  pct: number | null;
  stage: string | null;
}

const NO_PROPOSALS: Proposal[] = [];
const IDLE: Tape = { status: "idle", message: null, pct: null, stage: null };

export function DeskView({
  boot,
  saver,
  ownBoot = true,
  busy,
  grokGate,
  onSelect,
  run,
}: DeskViewProps) {
  const composer = boot.composer ?? {};
  const { gate, hands } = saver;
  // While a hand-over waits or runs, nothing that works on the clip starts.
  const shut = saver.shut !== null;
  const body = saver.body;
  const mediaPath = composer.media_path || "";
  const [clipList, setClipList] = useState<Clip[]>(boot.clips ?? []);
  const [railOpen, setRailOpen] = useState(true);
  const [draftsOpen, setDraftsOpen] = useState((composer.proposals?.length ?? 0) > 0);
  // `now`: the play head, read only by the transcript.
  const [head] = useState(createPlayHead);
  const [trim, setTrim] = useState({ start: 0, end: 0 });
  const [cues, setCues] = useState<Cue[]>([]);
  // The tape drawn: the cues, except that while a speaker's name is being
  // typed a failed pass's empty cues leave the drawn tape, and the field, in place.
  const [drawn, setDrawn] = useState<Cue[]>([]);
  const [renaming, setRenaming] = useState(0);
  if (drawn !== cues && (cues.length > 0 || renaming === 0)) setDrawn(cues);
  const onEditing = useCallback((on: boolean) => setRenaming((n) => n + (on ? 1 : -1)), []);
  const [tape, setTape] = useState<Tape>(IDLE);
  const [stt, setStt] = useState<Stt | undefined>(boot.stt);
  const [mode, setMode] = useState<TranscriptMode>("follow");
  const runGeneration = useRef(0);
  const player = useRef<TrimPlayerHandle>(null);
  const openDrafts = useCallback(() => setDraftsOpen(true), []);
  const [proposals, offerProposals] = useProposals(boot, openDrafts);

  // Each writer of the clip list, the speech-to-text state and the cues asks
  // its Latest as its request leaves, so that an older answer never undoes a
  // newer one.
  const clipsLatest = useLatest();
  const sttLatest = useLatest();
  const cuesLatest = useLatest();
  const showClips = useCallback(
    (next: Clip[]) => setClipList((previous) => keepShownClips(previous, next)),
    [],
  );

  // Each new bootstrap brings the clip list, and its speech-to-text state when it has one.
  const [seenBoot, setSeenBoot] = useState(boot);
  if (boot !== seenBoot) {
    setSeenBoot(boot);
    setClipList(keepShownClips(clipList, boot.clips ?? []));
    if (boot.stt) setStt(boot.stt);
  }
  // A poll that left before the bootstrap came is older than it.
  useLayoutEffect(() => {
    clipsLatest.ask();
    if (boot.stt) sttLatest.ask();
  }, [boot, clipsLatest, sttLatest]);

  usePoll((signal) => api.clips(signal), {
    periodMs: CLIP_POLL_MS,
    latest: clipsLatest,
    onAnswer: (answer: { clips?: Clip[] }) => showClips(answer?.clips ?? []),
  });
  usePoll((signal) => api.stt(signal), {
    periodMs: STT_POLL_MS,
    immediate: true,
    latest: sttLatest,
    // An unchanged state keeps the one shown, so the tab draws nothing.
    onAnswer: (answer: Stt) => setStt((previous) => keepShown(previous, answer)),
  });

  const update = useCallback((patch: TapePatch) => {
    const { cues: nextCues, ...rest } = patch;
    if (nextCues) setCues((previous) => (sameJson(previous, nextCues) ? previous : nextCues));
    const changes = (previous: Tape) =>
      (Object.keys(rest) as (keyof typeof rest)[]).some((key) => previous[key] !== rest[key]);
    setTape((previous) => (changes(previous) ? { ...previous, ...rest } : previous));
  }, []);
  const reset = useCallback(() => {
    head.set(0);
    setTape(IDLE);
    setCues([]);
    setDrawn([]);
  }, [head]);
  // A hand-over that left starts the watch afresh: the cues shown were another clip's.
  useTapeWatch({
    hands,
    mediaPath,
    transcriptPath: composer.transcript_path ?? "",
    transcriptId: String(composer.transcript_id ?? ""),
    generationRef: runGeneration,
    cuesLatest,
    reset,
    update,
  });

  const transcribing = tape.status === "running" || tape.stage === "clean";
  const gateOpen = grokGate === "open";
  const job = boot.presence?.tape_job;
  const othersJob = job?.status === "running" && !!job.user_id && job.user_id !== boot.user?.id;

  const transcribeClip = () => {
    if (!mediaPath || tape.status === "running" || shut) return;
    const generation = runGeneration.current;
    // The run's tape and cleaning answers take their turn among the requests for the cues.
    let cuesCurrent = () => true;
    const askCues = (load: () => Promise<{ cues?: Cue[] }>) => () => {
      cuesCurrent = cuesLatest.ask();
      return load();
    };
    void runTranscription({
      transcribe: () => api.transcribe(),
      // A check the clip's line refuses is asked again after the next wait.
      tapeJob: () =>
        api.tapeJob().catch((failure) => (refused(failure) ? {} : Promise.reject(failure))),
      tape: askCues(() => api.tape()),
      cleanTape: askCues(() => api.cleanTape()),
      wait: (ms) => new Promise((done) => setTimeout(done, ms)),
      clock: () => Date.now(),
      isCurrent: () => runGeneration.current === generation && gate.hands() === hands,
      update: (patch) => {
        const { cues, ...rest } = patch;
        update(cues && !cuesCurrent() ? rest : patch);
      },
      clean: levelOf(stt) !== "base" && gateOpen,
    });
  };

  const onTime = useCallback((seconds: number) => head.set(seconds), [head]);
  const onRange = useCallback((start: number, end: number) => setTrim({ start, end }), []);
  const onSeek = useCallback((seconds: number) => player.current?.seek(seconds), []);
  const onRename = useCallback(
    (from: string, to: string) =>
      void run("label", () =>
        gate.share("labelSpeaker", async () => {
          const current = cuesLatest.ask();
          const answer: { cues?: Cue[] } = await api.labelSpeaker(from, to);
          if (current()) setCues(answer.cues ?? []);
        }),
      ),
    [run, cuesLatest, gate],
  );
  const toggleRail = useCallback(() => setRailOpen((open) => !open), []);
  const shown = useMemo(() => trimCues(drawn, trim.start, trim.end), [drawn, trim.start, trim.end]);

  const actions = draftActions({ box: saver, gate, run, ops: api });
  // The agent's messages on their way: "Send to X" waits until they answer.
  const [talking, setTalking] = useState(0);
  const talk = async (prompt: string) => {
    setTalking((n) => n + 1);
    try {
      return await actions.chat(prompt);
    } finally {
      setTalking((n) => n - 1);
    }
  };

  const blank = body.trim() === "";
  const step: Step = !mediaPath ? "clip" : blank ? "draft" : "send";
  const taped = !!composer.transcript_path || boot.tape_on_file === true || cues.length > 0;

  return (
    <div
      className={`desk ${railOpen ? "clips-open" : "clips-shut"} ${draftsOpen ? "props-open" : "props-shut"}`}
    >
      <ClipRail
        open={railOpen}
        onToggle={toggleRail}
        clips={clipList}
        busy={busy}
        onSelect={onSelect}
        clipsLatest={clipsLatest}
        setClips={showClips}
        mark={saver.mark}
        attach={saver.attach}
        run={run}
      />
      <section className="stage">
        <StepsStrip step={step} tape={taped} draft={!blank} />
        <TrimPlayer
          ref={player}
          mediaPath={mediaPath || undefined}
          onTime={onTime}
          onRange={onRange}
        />
        <TapeLaunch
          stt={stt}
          setStt={setStt}
          sttLatest={sttLatest}
          busy={busy}
          status={tape.status}
          message={tape.message}
          disabled={!mediaPath || transcribing || fetchingSelected(stt) || othersJob || shut}
          onTranscribe={transcribeClip}
        />
        <StageProgress stt={stt} status={tape.status} stage={tape.stage} pct={tape.pct} />
        <FollowedTranscript
          head={head}
          cues={shown}
          mode={mode}
          onMode={setMode}
          onSeek={onSeek}
          onRename={shut ? undefined : onRename}
          onEditing={onEditing}
        />
      </section>
      <section className="copy">
        <DraftPane
          composer={composer}
          busy={busy}
          gateOpen={gateOpen}
          transcribing={transcribing}
          hasCues={cues.length > 0}
          saver={saver}
          ownBoot={ownBoot}
          agentBusy={talking > 0}
          run={run}
          onProposals={offerProposals}
          download={<DownloadClipButton mediaPath={mediaPath || undefined} />}
        />
        <div className="agent-pane">
          {/* Its thread and input were for the clip attached when it opened. */}
          <AgentPanel
            key={hands}
            ready={gateOpen}
            reason={grokGate}
            shut={saver.shut}
            talk={talk}
          />
        </div>
      </section>
      <aside className={draftsOpen ? "proposals" : "proposals shut"}>
        <button
          type="button"
          className="rail-toggle"
          title={draftsOpen ? "Hide drafts" : "Show drafts"}
          onClick={() => setDraftsOpen((open) => !open)}
        >
          {draftsOpen ? "›" : "‹"}
        </button>
        {draftsOpen ? (
          <DraftsList
            proposals={ownBoot ? proposals : NO_PROPOSALS}
            disabled={shut}
            onUse={(next) => void saver.used(next).catch(() => {})}
          />
        ) : null}
      </aside>
    </div>
  );
}
