// The Desk tab's operations of the host double: clips, media, transcription,
// the tape and the speech-to-text levels. State lives in memory per server.
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync, statSync, writeFileSync, createReadStream } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";

const MEDIA = new URL("../media/", import.meta.url).pathname;

export class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

const DEMO_CLIPS = [
  { path: "var/dvr/harbour-dvr.mp4", label: "Harbour fire, evening news", kind: "dvr", date: "2026-12-14", file: "harbour-dvr.mp4", tape: true },
  { path: "var/uploads/council-upload.mp4", label: "Council vote, phone video", kind: "upload", date: "2026-12-15", file: "council-upload.mp4" },
  {
    path: "var/cuts/late-cut.mp4",
    label: "Late cut, no sound",
    kind: "cut",
    date: "2026-12-13",
    file: "late-upload.mp4",
    // A job that failed before this server started; the tab shows it only
    // when a run is waiting for this clip's job.
    job: { status: "error", error: "audio track unreadable", pct: 12, stage: "audio" },
  },
];

const LEVELS = [
  { id: "base", label: "Fast", ready: true, recommended: false },
  { id: "small", label: "Better", ready: false, recommended: false },
  { id: "medium", label: "Strong", ready: false, recommended: true },
];

const SCRIPT = [
  ["Speaker 1", "Good evening. We start tonight at the harbour, where crews are still at work."],
  ["Speaker 2", "The fire started in a storage shed just after six."],
  ["Speaker 2", "Nobody was hurt, the chief told us."],
  ["Speaker 1", "We will stay with it and bring you more at nine."],
];

function clock(seconds) {
  const whole = Math.floor(seconds);
  return `${String(Math.floor(whole / 60)).padStart(2, "0")}:${String(whole % 60).padStart(2, "0")}`;
}

// A tape over the clip's length. Every other cue comes without timed words,
// and the last one without an end, so that the page spreads words itself.
export function makeTape(duration, script = SCRIPT) {
  const span = duration / script.length;
  return script.map(([speaker, text], i) => {
    const t = Math.round((i * span + 0.1) * 100) / 100;
    const tEnd = Math.round(((i + 1) * span - 0.1) * 100) / 100;
    const cue = { id: `c${i + 1}`, t, clock: clock(t), speaker, text };
    if (i < script.length - 1) cue.tEnd = tEnd;
    if (i % 2 === 0) {
      const pieces = text.split(/\s+/);
      const step = (tEnd - t) / pieces.length;
      cue.words = pieces.map((w, j) => ({
        w,
        t: Math.round((t + j * step) * 1000) / 1000,
        tEnd: Math.round((t + (j + 1) * step) * 1000) / 1000,
      }));
    }
    return cue;
  });
}

function cleanCue(cue) {
  const text = cue.text.replace(/\s+/g, " ").trim();
  return { ...cue, text: /[.!?]$/.test(text) ? text : `${text}.` };
}

function parseRange(header, size) {
  const match = /^bytes=(\d*)-(\d*)$/.exec(header.trim());
  if (!match || (match[1] === "" && match[2] === "")) return null;
  let start;
  let end;
  if (match[1] === "") {
    start = Math.max(0, size - Number(match[2]));
    end = size - 1;
  } else {
    start = Number(match[1]);
    end = match[2] === "" ? size - 1 : Math.min(Number(match[2]), size - 1);
  }
  if (start > end || start >= size) return null;
  return { start, end };
}

// Sends a media file, whole or the byte range asked for.
function sendFile(req, res, file, extraHeaders = {}) {
  const size = statSync(file).size;
  const headers = { "content-type": "video/mp4", "accept-ranges": "bytes", ...extraHeaders };
  const asked = req.headers.range;
  if (asked) {
    const range = parseRange(asked, size);
    if (!range) {
      res.writeHead(416, { ...headers, "content-range": `bytes */${size}` });
      res.end();
      return;
    }
    res.writeHead(206, {
      ...headers,
      "content-range": `bytes ${range.start}-${range.end}/${size}`,
      "content-length": range.end - range.start + 1,
    });
    if (req.method === "HEAD") return res.end();
    createReadStream(file, range).pipe(res);
    return;
  }
  res.writeHead(200, { ...headers, "content-length": size });
  if (req.method === "HEAD") return res.end();
  createReadStream(file).pipe(res);
}

function probeFile(file) {
  return new Promise((resolve) => {
    execFile(
      "ffprobe",
      ["-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", file],
      { timeout: 5000 },
      (error, stdout) => {
        const seconds = Number.parseFloat(stdout);
        resolve(error || !Number.isFinite(seconds) ? null : seconds);
      },
    );
  });
}

// A bare file name from the "x-filename" header: no folders, nothing that
// leaves the uploads folder.
export function bareName(header) {
  const name = String(header ?? "")
    .split(/[\\/]/)
    .pop()
    .replace(/[\u0000-\u001f\u007f]/g, "")
    .trim();
  return name === "." || name === ".." ? "" : name;
}

/**
 * The Desk area. `options.jobMs` is how long a transcription takes,
 * `options.downloadMs` a model download, `options.clips` replaces the demo
 * clips and `options.tape` builds a clip's tape from its duration.
 */
export function createDeskArea(options = {}) {
  const jobMs = options.jobMs ?? 4000;
  const downloadMs = options.downloadMs ?? 3000;
  const buildTape = options.tape ?? makeTape;
  const uploads = mkdtempSync(join(tmpdir(), "desk-host-uploads-"));
  let syncCount = 0;
  let tapeSerial = 0;

  const clips = (options.clips ?? DEMO_CLIPS).map((demo) => ({
    path: demo.path,
    label: demo.label,
    kind: demo.kind,
    date: demo.date,
    file: demo.fileAt ?? join(MEDIA, demo.file),
    duration: demo.duration ?? 8,
    draft: "",
    tape: null,
    tapePath: "",
    tapeId: "",
    job: demo.job ? { ...demo.job, done: true } : null,
    pendingTape: !!demo.tape,
  }));
  let selected = clips[0]?.path ?? "";
  const stt = { level: "base", levels: LEVELS.map((level) => ({ ...level })), download: null };

  function saveTape(clip, cues) {
    tapeSerial += 1;
    clip.tape = cues;
    clip.tapePath = `var/tapes/${basename(clip.path)}.json`;
    clip.tapeId = `tape-${tapeSerial}`;
  }
  for (const clip of clips) if (clip.pendingTape) saveTape(clip, buildTape(clip.duration));

  const byPath = (path) => clips.find((clip) => clip.path === path);
  const current = () => byPath(selected);

  // A job advances with the clock; when it reaches its end it saves the tape.
  function jobOf(clip, user) {
    const job = clip?.job;
    if (!job) return { status: "idle" };
    if (!job.done) {
      const part = Math.min(1, (Date.now() - job.started) / jobMs);
      if (part >= 1) {
        job.done = true;
        job.status = "ready";
        job.pct = 100;
        job.stage = "ready";
        saveTape(clip, buildTape(clip.duration));
      } else {
        job.pct = Math.round(part * 100);
        job.stage = part < 0.25 ? "audio" : part < 0.85 ? "whisper" : "speakers";
      }
    }
    const { status, pct, stage, error } = job;
    return user ? { status, pct, stage, error, user_id: job.user_id, display: job.display } : { status, pct, stage, error };
  }

  function sttState() {
    const download = stt.download;
    if (download && download.status === "running") {
      const part = Math.min(1, (Date.now() - download.started) / downloadMs);
      if (part >= 1) {
        download.status = "ready";
        download.pct = 100;
        const level = stt.levels.find((entry) => entry.id === download.level);
        if (level) level.ready = true;
      } else {
        download.pct = Math.round(part * 100);
      }
    }
    return {
      level: stt.level,
      levels: stt.levels.map((level) => ({ ...level })),
      download: download ? { status: download.status, level: download.level, pct: download.pct, error: download.error ?? "" } : undefined,
    };
  }

  const clipEntry = (clip) => ({
    path: clip.path,
    label: clip.label,
    kind: clip.kind,
    date: clip.date,
    has_tape: !!clip.tape,
    has_draft: clip.draft.trim() !== "",
    selected: clip.path === selected,
  });
  const clipList = () => clips.map(clipEntry);

  function composer() {
    const clip = current();
    return {
      body: clip?.draft ?? "",
      media_path: clip?.path ?? "",
      source_path: clip?.path ?? "",
      transcript_path: clip?.tapePath ?? "",
      transcript_id: clip?.tapeId ?? "",
    };
  }

  function knownClip(url) {
    const src = url.searchParams.get("src") ?? "";
    const clip = byPath(src);
    if (!clip) throw new HttpError(404, "unknown clip");
    return clip;
  }

  function needTape() {
    const clip = current();
    if (!clip) throw new HttpError(400, "no clip attached");
    return clip;
  }

  const routes = {
    "GET /api/clips": () => ({ clips: clipList() }),
    "POST /api/clips/sync": () => {
      syncCount += 1;
      clips.unshift({
        path: `var/dvr/grabien-${syncCount}.mp4`,
        label: `Grabien pull ${syncCount}`,
        kind: "dvr",
        date: "2026-12-15",
        file: join(MEDIA, "harbour-dvr.mp4"),
        duration: 8,
        draft: "",
        tape: null,
        tapePath: "",
        tapeId: "",
        job: null,
      });
      return { clips: clipList() };
    },
    "POST /api/clips/upload": async ({ req, raw }) => {
      const name = bareName(req.headers["x-filename"]);
      if (name === "") throw new HttpError(400, "missing file name");
      if (!raw || raw.length === 0) throw new HttpError(400, "empty upload");
      const file = join(uploads, name);
      writeFileSync(file, raw);
      const path = `var/uploads/${name}`;
      let clip = byPath(path);
      if (!clip) {
        clip = { path, label: name, kind: "upload", date: "2026-12-15", draft: "", tape: null, tapePath: "", tapeId: "", job: null };
        clips.unshift(clip);
      }
      clip.file = file;
      clip.duration = (await probeFile(file)) ?? 0;
      selected = path;
      return { clips: clipList(), composer: composer() };
    },
    "POST /api/clips/select": ({ body }) => {
      if (!byPath(body?.path)) throw new HttpError(404, "unknown clip");
      selected = body.path;
      return { composer: composer() };
    },
    "GET /api/composer/probe": () => {
      const clip = current();
      if (!clip) throw new HttpError(400, "no clip attached");
      return { duration: clip.duration };
    },
    "GET /api/media": ({ req, res, url }) => {
      sendFile(req, res, knownClip(url).file);
      return undefined;
    },
    "GET /api/clips/download": ({ req, res, url }) => {
      const clip = knownClip(url);
      sendFile(req, res, clip.file, { "content-disposition": `attachment; filename="${basename(clip.path)}"` });
      return undefined;
    },
    "GET /api/tape": () => ({ cues: current()?.tape ?? [] }),
    "POST /api/tape/transcribe": ({ user }) => {
      const clip = current();
      if (!clip) return { status: "error", error: "no clip attached" };
      clip.job = { status: "running", pct: 0, stage: "audio", error: "", started: Date.now(), done: false, user_id: user?.id, display: user?.display };
      return { status: "running", error: "" };
    },
    "GET /api/tape/job": () => jobOf(current()),
    "POST /api/tape/clean": () => {
      const clip = needTape();
      if (!clip.tape) throw new HttpError(400, "no tape to clean");
      clip.tape = clip.tape.map(cleanCue);
      return { cues: clip.tape };
    },
    "POST /api/tape/label": ({ body }) => {
      const clip = needTape();
      const from = String(body?.from ?? "");
      const to = String(body?.to ?? "").trim();
      if (to === "") throw new HttpError(400, "speaker name is empty");
      clip.tape = (clip.tape ?? []).map((cue) => (cue.speaker === from ? { ...cue, speaker: to } : cue));
      return { cues: clip.tape };
    },
    "GET /api/stt": () => sttState(),
    "POST /api/stt": ({ body }) => {
      const level = stt.levels.find((entry) => entry.id === body?.level);
      if (!level) throw new HttpError(400, "unknown level");
      stt.level = level.id;
      if (!level.ready && stt.download?.status !== "running") {
        stt.download = { status: "running", level: level.id, pct: 0, started: Date.now() };
      }
      return sttState();
    },
  };

  return {
    routes,
    // The bootstrap's entries that belong to the Desk tab.
    bootstrap: () => {
      const clip = current();
      return { clips: clipList(), tape_on_file: !!clip?.tape, stt: sttState(), composer: composer() };
    },
    // The presence's running job, as the root's notice bar reads it.
    tapeJob: () => {
      const clip = clips.find((entry) => entry.job && !entry.job.done);
      return clip ? jobOf(clip, true) : null;
    },
    // The draft of the attached clip, for the composer operations.
    draft: {
      get: () => current()?.draft ?? "",
      set: (text) => {
        const clip = current();
        if (clip) clip.draft = String(text ?? "");
      },
    },
    close: () => rmSync(uploads, { recursive: true, force: true }),
  };
}

