// The Desk tab's operations of the host double: clips, media and downloads
// with byte ranges, the duration probe, transcription jobs, the tape with its
// cleaning and speaker labels, and the speech-to-text levels with model
// downloads. Jobs and downloads advance with the clock.
//
// Seed keys (under `desk`): clips (replaces the demo clips: {path, label,
// kind, date, file (under media/) or fileAt (a full path), duration, tape
// (true: a tape on file, or a list of cues), job}), jobMs, downloadMs, level.
// A clip keeps the marks of the last trim (`trim`) and the tape tasks run on
// it (`tapeTasks`: "speakers", "diarize", "repair").
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { fileURLToPath } from "node:url";
import { fail, sendFile } from "../lib/http.mjs";

const MEDIA = fileURLToPath(new URL("../media/", import.meta.url));

export const DEMO_CLIPS = [
  {
    path: "var/dvr/harbour-dvr.mp4",
    label: "Harbour fire, evening news",
    kind: "dvr",
    date: "2026-12-14",
    file: "harbour-dvr.mp4",
    tape: true,
  },
  {
    path: "var/uploads/council-upload.mp4",
    label: "Council vote, phone video",
    kind: "upload",
    date: "2026-12-15",
    file: "council-upload.mp4",
  },
  {
    path: "var/cuts/late-cut.mp4",
    label: "Late cut",
    kind: "cut",
    date: "2026-12-13",
    file: "late-upload.mp4",
    // A job that failed before the host started. The tab shows its error
    // only to a transcription run that waits on this clip.
    job: {
      status: "error",
      error: "audio track unreadable",
      pct: 12,
      stage: "audio",
    },
  },
];

const LEVELS = [
  { id: "base", label: "Fast", ready: true, recommended: false },
  { id: "small", label: "Better", ready: false, recommended: false },
  { id: "medium", label: "Strong", ready: false, recommended: true },
  { id: "turbo", label: "Best", ready: false, recommended: false },
];

const SCRIPT = [
  [
    "Speaker 1",
    "Good evening. We start tonight at the harbour, where crews are still at work.",
  ],
  ["Speaker 2", "The fire started in a storage shed just after six."],
  ["Speaker 2", "Nobody was hurt, the chief told us."],
  ["Speaker 1", "We will stay with it and bring you more at nine."],
];

function clockText(seconds) {
  const whole = Math.floor(seconds);
  return `${String(Math.floor(whole / 60)).padStart(2, "0")}:${String(whole % 60).padStart(2, "0")}`;
}

const round = (value, places) =>
  Math.round(value * 10 ** places) / 10 ** places;

// A tape over a clip's length. Every other cue comes without timed words and
// the last one without an end, so that the page spreads words itself.
export function makeTape(duration, script = SCRIPT) {
  const span = duration / script.length;
  return script.map(([speaker, text], i) => {
    const t = round(i * span + 0.1, 2);
    // Speech fills the first 70 % of each stretch; a pause follows.
    const tEnd = round(i * span + 0.7 * span, 2);
    const cue = { id: `c${i + 1}`, t, clock: clockText(t), speaker, text };
    if (i < script.length - 1) cue.tEnd = tEnd;
    if (i % 2 === 0) {
      const pieces = text.split(/\s+/);
      const step = (tEnd - t) / pieces.length;
      cue.words = pieces.map((w, j) => ({
        w,
        t: round(t + j * step, 3),
        tEnd: round(t + (j + 1) * step, 3),
      }));
    }
    return cue;
  });
}

// A bare file name from the "x-filename" header: no folders, no control
// characters, nothing that could leave the uploads folder.
export function bareName(header) {
  const name = String(header ?? "")
    .split(/[\\/]/)
    .pop()
    .replace(/[\u0000-\u001f\u007f]/g, "")
    .trim();
  return name === "." || name === ".." ? "" : name;
}

let uploadsDir = null;
let uploadCount = 0;
function uploadFile(name) {
  if (!uploadsDir) {
    uploadsDir = mkdtempSync(join(tmpdir(), "desk-host-uploads-"));
    process.on("exit", () =>
      rmSync(uploadsDir, { recursive: true, force: true }),
    );
  }
  uploadCount += 1;
  return join(uploadsDir, `${uploadCount}-${name}`);
}

function probeFile(file) {
  return new Promise((resolve) => {
    execFile(
      "ffprobe",
      [
        "-v",
        "error",
        "-show_entries",
        "format=duration",
        "-of",
        "default=nw=1:nk=1",
        file,
      ],
      { timeout: 5000 },
      (error, stdout) => {
        const seconds = Number.parseFloat(stdout);
        resolve(error || !Number.isFinite(seconds) ? null : seconds);
      },
    );
  });
}

function makeClip(desk, demo) {
  const clip = {
    path: demo.path,
    label: demo.label ?? basename(demo.path),
    kind: demo.kind ?? "cut",
    date: demo.date ?? "",
    file: demo.fileAt ?? join(MEDIA, demo.file ?? "harbour-dvr.mp4"),
    duration: demo.duration ?? 8,
    draft: demo.draft ?? "",
    tape: null,
    tapePath: "",
    tapeId: "",
    job: demo.job ? { ...demo.job, done: true } : null,
    // The marks of the last trim, and the tape tasks run on this clip, in order.
    trim: null,
    tapeTasks: [],
  };
  if (demo.tape)
    saveTape(
      desk,
      clip,
      Array.isArray(demo.tape) ? demo.tape : makeTape(clip.duration),
    );
  return clip;
}

function saveTape(desk, clip, cues) {
  desk.tapeSerial += 1;
  clip.tape = cues;
  clip.tapePath = `var/tapes/${basename(clip.path)}.json`;
  clip.tapeId = `tape-${desk.tapeSerial}`;
}

function freshDesk() {
  const desk = {
    clips: [],
    selected: "",
    jobMs: 4000,
    downloadMs: 3000,
    syncCount: 0,
    tapeSerial: 0,
    stt: {
      level: "base",
      levels: LEVELS.map((level) => ({ ...level })),
      download: null,
    },
  };
  desk.clips = DEMO_CLIPS.map((demo) => makeClip(desk, demo));
  desk.selected = desk.clips[0].path;
  return desk;
}

const clipAt = (desk, path) => desk.clips.find((clip) => clip.path === path);

// The clip attached to the composer; the composer operations read its draft.
export function attachedClip(state) {
  return clipAt(state.desk, state.desk.selected) ?? null;
}

// A job advances with the clock; at its end it saves the clip's tape.
function jobOf(desk, clip) {
  const job = clip?.job;
  if (!job) return { status: "idle" };
  if (!job.done) {
    const part = Math.min(1, (Date.now() - job.started) / desk.jobMs);
    if (part >= 1) {
      Object.assign(job, {
        done: true,
        status: "ready",
        pct: 100,
        stage: "ready",
      });
      saveTape(desk, clip, makeTape(clip.duration));
    } else {
      job.pct = Math.round(part * 100);
      job.stage = part < 0.25 ? "audio" : part < 0.85 ? "whisper" : "speakers";
    }
  }
  return {
    status: job.status,
    pct: job.pct,
    stage: job.stage,
    error: job.error ?? "",
  };
}

function sttOf(desk) {
  const { stt } = desk;
  const download = stt.download;
  if (download?.status === "running") {
    const part = Math.min(1, (Date.now() - download.started) / desk.downloadMs);
    download.pct = Math.round(part * 100);
    if (part >= 1) {
      download.status = "ready";
      const level = stt.levels.find((entry) => entry.id === download.level);
      if (level) level.ready = true;
    }
  }
  const doc = {
    level: stt.level,
    levels: stt.levels.map((level) => ({ ...level })),
  };
  if (download)
    doc.download = {
      status: download.status,
      level: download.level,
      pct: download.pct,
      error: download.error ?? "",
    };
  return doc;
}

function clipList(desk) {
  return desk.clips.map((clip) => ({
    path: clip.path,
    label: clip.label,
    kind: clip.kind,
    date: clip.date,
    has_tape: Boolean(clip.tape?.length),
    has_draft: clip.draft.trim() !== "",
    selected: clip.path === desk.selected,
  }));
}

function composerOf(desk) {
  const clip = clipAt(desk, desk.selected);
  return {
    body: clip?.draft ?? "",
    media_path: clip?.path ?? "",
    source_path: clip?.path ?? "",
    transcript_path: clip?.tapePath ?? "",
    transcript_id: clip?.tapeId ?? "",
  };
}

// Media and downloads answer only for known clips.
function knownClip(ctx) {
  const clip = clipAt(ctx.state.desk, ctx.query.get("src") ?? "");
  if (!clip) fail(404, "unknown clip");
  return clip;
}

function attached(ctx) {
  const clip = attachedClip(ctx.state);
  if (!clip) fail(400, "no clip attached");
  return clip;
}

function cleanCue(cue) {
  const text = String(cue.text ?? "")
    .replace(/\s+/g, " ")
    .trim();
  return {
    ...cue,
    text: /[.!?]$/.test(text) || text === "" ? text : `${text}.`,
  };
}

function taped(ctx) {
  const clip = attached(ctx);
  if (!clip.tape?.length) fail(400, "no tape on file");
  return clip;
}

// Gives every cue an end: the next cue's start, or 3 s after its own.
function repairCues(cues) {
  return cues.map((cue, i) => {
    if (typeof cue.tEnd === "number" && cue.tEnd > cue.t) return cue;
    const next = cues[i + 1];
    return { ...cue, tEnd: next ? next.t : round(cue.t + 3, 2) };
  });
}

const route = (op, method, path, handler, extra = {}) => ({
  op,
  method,
  path,
  handler,
  ...extra,
});

export default {
  name: "desk",

  state(state) {
    state.desk = freshDesk();
  },

  seed(state, data) {
    const seed = data.desk;
    if (!seed) return;
    const desk = state.desk;
    if (seed.jobMs !== undefined) desk.jobMs = seed.jobMs;
    if (seed.downloadMs !== undefined) desk.downloadMs = seed.downloadMs;
    if (seed.level !== undefined) desk.stt.level = seed.level;
    if (seed.clips) {
      desk.clips = seed.clips.map((demo) => makeClip(desk, demo));
      desk.selected = seed.selected ?? desk.clips[0]?.path ?? "";
    } else if (seed.selected !== undefined) {
      desk.selected = seed.selected;
    }
  },

  routes: [
    route("clips", "GET", "/api/clips", (ctx) => ({
      clips: clipList(ctx.state.desk),
    })),
    route("syncClips", "POST", "/api/clips/sync", (ctx) => {
      const desk = ctx.state.desk;
      desk.syncCount += 1;
      desk.clips.unshift(
        makeClip(desk, {
          path: `var/dvr/grabien-${desk.syncCount}.mp4`,
          label: `Grabien pull ${desk.syncCount}`,
          kind: "dvr",
          date: "2026-12-15",
          file: "harbour-dvr.mp4",
        }),
      );
      return { clips: clipList(desk) };
    }),
    route(
      "uploadClip",
      "POST",
      "/api/clips/upload",
      async (ctx) => {
        const desk = ctx.state.desk;
        const name = bareName(ctx.req.headers["x-filename"]);
        if (name === "") fail(400, "missing file name");
        if (ctx.rawBody.length === 0) fail(400, "empty upload");
        const file = uploadFile(name);
        writeFileSync(file, ctx.rawBody);
        const path = `var/uploads/${name}`;
        const clip =
          clipAt(desk, path) ??
          makeClip(desk, {
            path,
            label: name,
            kind: "upload",
            date: "2026-12-15",
          });
        if (!desk.clips.includes(clip)) desk.clips.unshift(clip);
        clip.file = file;
        clip.duration = (await probeFile(file)) ?? 0;
        desk.selected = path;
        return { clips: clipList(desk), composer: composerOf(desk) };
      },
      { raw: true },
    ),
    route("selectClip", "POST", "/api/clips/select", (ctx) => {
      const desk = ctx.state.desk;
      if (!clipAt(desk, ctx.body.path)) fail(404, "unknown clip");
      desk.selected = ctx.body.path;
      return { composer: composerOf(desk) };
    }),
    // The draft of the attached clip. The composer's other operations belong
    // to the drafts area.
    route("saveComposer", "POST", "/api/composer", (ctx) => {
      const clip = attached(ctx);
      clip.draft = String(ctx.body.body ?? "");
      return { composer: composerOf(ctx.state.desk) };
    }),
    route("probe", "GET", "/api/composer/probe", (ctx) => ({
      duration: attached(ctx).duration,
    })),
    route("trim", "POST", "/api/composer/trim", (ctx) => {
      const clip = attached(ctx);
      const { start, end } = ctx.body;
      if (
        typeof start !== "number" ||
        typeof end !== "number" ||
        !(start >= 0 && end > start && end <= clip.duration)
      ) {
        fail(400, "marks out of range");
      }
      clip.trim = { start, end };
      return { trim: clip.trim };
    }),
    route("media", "GET", "/api/media", (ctx) => {
      sendFile(ctx.req, ctx.res, knownClip(ctx).file);
    }),
    route("download", "GET", "/api/clips/download", (ctx) => {
      const clip = knownClip(ctx);
      sendFile(ctx.req, ctx.res, clip.file, {
        "content-disposition": `attachment; filename="${basename(clip.path)}"`,
      });
    }),
    route("tape", "GET", "/api/tape", (ctx) => {
      const clip = attachedClip(ctx.state);
      if (clip) jobOf(ctx.state.desk, clip);
      return { cues: clip?.tape ?? [] };
    }),
    route("transcribe", "POST", "/api/tape/transcribe", (ctx) => {
      const clip = attachedClip(ctx.state);
      if (!clip) return { status: "error", error: "no clip attached" };
      if (clip.job && !clip.job.done) return { status: "running", error: "" };
      clip.job = {
        status: "running",
        pct: 0,
        stage: "audio",
        error: "",
        started: Date.now(),
        done: false,
        user_id: ctx.user.id,
        display: ctx.user.display,
      };
      return { status: "running", error: "" };
    }),
    route("tapeJob", "GET", "/api/tape/job", (ctx) =>
      jobOf(ctx.state.desk, attachedClip(ctx.state)),
    ),
    route("cleanTape", "POST", "/api/tape/clean", (ctx) => {
      const clip = attached(ctx);
      if (!clip.tape) fail(400, "no tape to clean");
      clip.tape = clip.tape.map(cleanCue);
      return { cues: clip.tape };
    }),
    route("labelSpeaker", "POST", "/api/tape/label", (ctx) => {
      const clip = attached(ctx);
      const from = String(ctx.body.from ?? "");
      const to = String(ctx.body.to ?? "").trim();
      if (to === "") fail(400, "speaker name is empty");
      clip.tape = (clip.tape ?? []).map((cue) =>
        cue.speaker === from ? { ...cue, speaker: to } : cue,
      );
      return { cues: clip.tape };
    }),
    route("identifySpeakers", "POST", "/api/tape/speakers", (ctx) => {
      taped(ctx).tapeTasks.push("speakers");
      return {};
    }),
    route("diarize", "POST", "/api/tape/diarize", (ctx) => {
      taped(ctx).tapeTasks.push("diarize");
      return {};
    }),
    route("repairTape", "POST", "/api/tape/repair", (ctx) => {
      const clip = taped(ctx);
      clip.tape = repairCues(clip.tape);
      clip.tapeTasks.push("repair");
      return {};
    }),
    route("stt", "GET", "/api/stt", (ctx) => sttOf(ctx.state.desk)),
    route("setStt", "POST", "/api/stt", (ctx) => {
      const desk = ctx.state.desk;
      const level = desk.stt.levels.find(
        (entry) => entry.id === ctx.body.level,
      );
      if (!level) fail(400, "unknown level");
      desk.stt.level = level.id;
      if (!level.ready && desk.stt.download?.status !== "running") {
        desk.stt.download = {
          status: "running",
          level: level.id,
          pct: 0,
          started: Date.now(),
        };
      }
      return sttOf(desk);
    }),
  ],

  bootstrap(state, ctx, doc) {
    const desk = state.desk;
    const clip = attachedClip(state);
    const running = desk.clips.find(
      (entry) =>
        entry.job && !entry.job.done && jobOf(desk, entry).status === "running",
    );
    doc.clips = clipList(desk);
    doc.tape_on_file = Boolean(clip?.tape?.length);
    doc.stt = sttOf(desk);
    doc.composer = { ...doc.composer, ...composerOf(desk) };
    doc.presence = {
      ...doc.presence,
      tape_job: running
        ? {
            status: "running",
            user_id: running.job.user_id,
            display: running.job.display,
          }
        : null,
    };
  },
};
