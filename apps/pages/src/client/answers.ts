// The answers of the operations whose results a screen reads, each read field
// by field as the bootstrap is: a value of the wrong kind reads as absent, and
// the rest of the answer is still used. What a missing field means is the
// screen's: the clip list empties, the monitor list stays, Compose falls back
// to the composer's proposals.
import {
  readClip,
  readComposer,
  readDesk,
  readMonitor,
  readProposalList,
  readStt,
} from "./bootstrap";
import {
  defined,
  optBool,
  optId,
  optList,
  optNumber,
  optRecord,
  optText,
  optTexts,
  record,
  type Fields,
} from "./read";
import type {
  BackupAnswer,
  ChatAnswer,
  CloudAnswer,
  CreateUserAnswer,
  MonitorsAnswer,
  ShareAnswer,
  ClipsAnswer,
  CloudTest,
  ComposerAnswer,
  Cue,
  InviteAnswer,
  JobState,
  LogLine,
  Message,
  OpsDoc,
  OpsJob,
  ProposeAnswer,
  SessionRow,
  Stt,
  TapeDoc,
  UploadAnswer,
  Word,
} from "./types";

const composerOf = (value: unknown) => optRecord(value, readComposer);

export const readClipsAnswer = (raw: unknown): ClipsAnswer =>
  defined({ clips: optList(record(raw).clips, readClip) });

export const readComposerAnswer = (raw: unknown): ComposerAnswer =>
  defined({ composer: composerOf(record(raw).composer) });

export function readUploadAnswer(raw: unknown): UploadAnswer {
  const f = record(raw);
  return defined({ clips: optList(f.clips, readClip), composer: composerOf(f.composer) });
}

function readMessage(f: Fields): Message {
  return defined({ role: optText(f.role), content: optText(f.content) });
}

export function readChatAnswer(raw: unknown): ChatAnswer {
  const f = record(raw);
  return defined({
    thread: optRecord(f.thread, (t) => defined({ messages: optList(t.messages, readMessage) })),
    composer: composerOf(f.composer),
  });
}

export function readProposeAnswer(raw: unknown): ProposeAnswer {
  const f = record(raw);
  return defined({ proposals: readProposalList(f.proposals), composer: composerOf(f.composer) });
}

export const readProbeAnswer = (raw: unknown): { duration?: number } =>
  defined({ duration: optNumber(record(raw).duration) });

export const readSttAnswer = (raw: unknown): Stt => readStt(record(raw));

export function readTranscribeAnswer(raw: unknown): { status?: string; error?: string } {
  const f = record(raw);
  return defined({ status: optText(f.status), error: optText(f.error) });
}

export function readJobAnswer(raw: unknown): JobState {
  const f = record(raw);
  return defined({
    status: optText(f.status),
    pct: optNumber(f.pct),
    stage: optText(f.stage),
    error: optText(f.error),
  });
}

// A word without its text or start, and a cue without a start, are left out.
function readWord(f: Fields): Word | null {
  const t = optNumber(f.t);
  if (typeof f.w !== "string" || t === undefined) return null;
  return defined({ w: f.w, t, tEnd: optNumber(f.tEnd) });
}

function readCue(f: Fields): Cue | null {
  const t = optNumber(f.t);
  if (t === undefined) return null;
  return defined({
    id: optId(f.id),
    t,
    tEnd: optNumber(f.tEnd),
    clock: optText(f.clock),
    speaker: optText(f.speaker),
    text: optText(f.text),
    words: optList(f.words, readWord),
  });
}

export const readTapeAnswer = (raw: unknown): TapeDoc =>
  defined({ cues: optList(record(raw).cues, readCue) });

export const readMonitorsAnswer = (raw: unknown): MonitorsAnswer =>
  defined({ monitors: optList(record(raw).monitors, readMonitor) });

function readOpsJob(f: Fields): OpsJob | null {
  const id = optId(f.id);
  if (id === undefined) return null;
  return defined({ id, level: optText(f.level), status: optText(f.status) });
}

export function readOpsAnswer(raw: unknown): OpsDoc {
  const f = record(raw);
  return defined({
    host: optRecord(f.host, (h) =>
      defined({ pid: optNumber(h.pid), bind: optText(h.bind), uptime_s: optNumber(h.uptime_s) }),
    ),
    tools: optRecord(f.tools, (t) =>
      defined({
        node: optRecord(t.node, (n) => defined({ version: optText(n.version) })),
        ffmpeg: optRecord(t.ffmpeg, (x) =>
          defined({ ok: optBool(x.ok), version: optText(x.version) }),
        ),
        whisper: optRecord(t.whisper, (w) => defined({ ok: optBool(w.ok) })),
        ready: optBool(t.ready),
      }),
    ),
    library: optRecord(f.library, (l) =>
      defined({
        clips: optNumber(l.clips),
        grabien: optNumber(l.grabien),
        tapes: optNumber(l.tapes),
        words: optNumber(l.words),
        cuts: optNumber(l.cuts),
        tape_bytes: optNumber(l.tape_bytes),
      }),
    ),
    stt: optRecord(f.stt, (s) =>
      defined({
        level: optText(s.level),
        levels: optList(s.levels, (l) => defined({ ready: optBool(l.ready) })),
        download: optRecord(s.download, (d) =>
          defined({ status: optText(d.status), pct: optNumber(d.pct) }),
        ),
      }),
    ),
    jobs: optList(f.jobs, readOpsJob),
    shells: optTexts(f.shells),
    folders: optTexts(f.folders),
  });
}

function readLogLine(f: Fields): LogLine {
  return defined({ t: optText(f.t), level: optText(f.level), msg: optText(f.msg) });
}

export const readLogsAnswer = (raw: unknown): { logs?: LogLine[] } =>
  defined({ logs: optList(record(raw).logs, readLogLine) });

// A session without an id could not be revoked: it is left out.
function readSessionRow(f: Fields): SessionRow | null {
  const id = optId(f.id);
  if (id === undefined) return null;
  return defined({
    id,
    display: optText(f.display),
    handle: optText(f.handle),
    ip: optText(f.ip),
    current: optBool(f.current),
  });
}

export const readSessionsAnswer = (raw: unknown): { sessions?: SessionRow[] } =>
  defined({ sessions: optList(record(raw).sessions, readSessionRow) });

export function readShellAnswer(raw: unknown): { stdout?: string; stderr?: string } {
  const f = record(raw);
  return defined({ stdout: optText(f.stdout), stderr: optText(f.stderr) });
}

export function readInviteAnswer(raw: unknown): InviteAnswer {
  const f = record(raw);
  return defined({ text: optText(f.text), handle: optText(f.handle) });
}

export const readCreateUserAnswer = (raw: unknown): CreateUserAnswer =>
  defined({
    user: optRecord(record(raw).user, (u) =>
      defined({ id: optId(u.id), handle: optText(u.handle) }),
    ),
  });

export const readBackupAnswer = (raw: unknown): BackupAnswer =>
  defined({
    backup: optRecord(record(raw).backup, (b) =>
      defined({ id: optId(b.id), bytes: optNumber(b.bytes) }),
    ),
  });

const readCloudTest = (f: Fields): CloudTest =>
  defined({ ok: optBool(f.ok), error: optText(f.error) });

export const readCloudAnswer = (raw: unknown): CloudAnswer =>
  defined({
    tests: optRecord(record(raw).tests, (t) =>
      defined({ neon: optRecord(t.neon, readCloudTest), r2: optRecord(t.r2, readCloudTest) }),
    ),
  });

export const readShareAnswer = (raw: unknown): ShareAnswer =>
  defined({ desk: optRecord(record(raw).desk, readDesk) });

export function readUpdateAnswer(raw: unknown): { version?: string; notes?: string } {
  const f = record(raw);
  return defined({ version: optText(f.version), notes: optText(f.notes) });
}
