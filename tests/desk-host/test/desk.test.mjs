// The Desk area of the host double: clips, media, transcription and levels.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, beforeEach, describe, it } from "node:test";
import demo from "../seeds/demo.mjs";
import { bareName } from "../ops/desk.mjs";
import { startDeskHost } from "../server.mjs";

let host;
let cookie = "";
const call = (path, { method = "GET", body, headers = {} } = {}) =>
  fetch(host.url + path, {
    method,
    headers: {
      cookie,
      ...(typeof body === "string" || body === undefined
        ? {}
        : { "content-type": "application/json" }),
      ...headers,
    },
    body:
      body === undefined || body instanceof Buffer
        ? body
        : JSON.stringify(body),
  });
const json = async (path, options) => (await call(path, options)).json();
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
// Asks `read()` again until `done(answer)` holds; the limit only ends a hung test.
async function pollUntil(read, done, timeout = 30_000) {
  const end = Date.now() + timeout;
  for (;;) {
    const answer = await read();
    if (done(answer) || Date.now() > end) return answer;
    await sleep(30);
  }
}
const clip = readFileSync(
  new URL("../media/council-upload.mp4", import.meta.url),
);

before(async () => {
  host = await startDeskHost({
    port: 0,
    seed: { ...demo, desk: { jobMs: 600, downloadMs: 300 } },
  });
});
after(() => host.close());
beforeEach(async () => {
  host.reset();
  const res = await call("/api/login", {
    method: "POST",
    body: { handle: "ed", password: "demo-desk" },
  });
  cookie = res.headers.get("set-cookie").split(";")[0];
});

describe("clips and media", () => {
  it("lists the demo clips with one dvr and one upload, the first attached", async () => {
    const { clips } = await json("/api/clips");
    assert.deepEqual(
      clips.map((c) => [c.kind, c.selected, c.has_tape]),
      [
        ["dvr", true, true],
        ["upload", false, false],
        ["cut", false, false],
      ],
    );
    const boot = await json("/api/bootstrap");
    assert.equal(boot.composer.media_path, clips[0].path);
    assert.equal(boot.tape_on_file, true);
  });

  it("answers byte ranges of known clips only", async () => {
    const { clips } = await json("/api/clips");
    const src = encodeURIComponent(clips[1].path);
    const part = await call(`/api/media?src=${src}`, {
      headers: { range: "bytes=0-99" },
    });
    assert.equal(part.status, 206);
    assert.match(part.headers.get("content-range"), /^bytes 0-99\/\d+$/);
    assert.equal((await part.arrayBuffer()).byteLength, 100);
    const whole = await call(`/api/clips/download?src=${src}`);
    assert.equal(whole.status, 200);
    assert.equal(
      whole.headers.get("content-disposition"),
      'attachment; filename="council-upload.mp4"',
    );
    assert.equal((await whole.arrayBuffer()).byteLength, clip.length);
    for (const bad of ["/etc/passwd", "../media/harbour-dvr.mp4", ""]) {
      const res = await call(`/api/media?src=${encodeURIComponent(bad)}`);
      assert.equal(res.status, 404, bad);
      assert.deepEqual(await res.json(), { error: "unknown clip" });
    }
  });

  it("syncs a new dvr clip in at the top", async () => {
    const { clips } = await json("/api/clips/sync", {
      method: "POST",
      body: {},
    });
    assert.equal(clips.length, 4);
    assert.deepEqual(
      [clips[0].kind, clips[0].label],
      ["dvr", "Grabien pull 1"],
    );
  });

  it("takes a raw upload under a bare file name and attaches it", async () => {
    const answer = await json("/api/clips/upload", {
      method: "POST",
      body: clip,
      headers: {
        "x-filename": "../../tmp/My clip.mp4",
        "content-type": "video/mp4",
      },
    });
    assert.equal(answer.clips[0].path, "var/uploads/My clip.mp4");
    assert.equal(answer.clips[0].selected, true);
    assert.equal(answer.composer.media_path, "var/uploads/My clip.mp4");
    const probe = await json("/api/composer/probe");
    assert.ok(Math.abs(probe.duration - 8) < 0.2, String(probe.duration));
    const media = await call(
      "/api/media?src=" + encodeURIComponent("var/uploads/My clip.mp4"),
    );
    assert.equal((await media.arrayBuffer()).byteLength, clip.length);
  });

  for (const [name, headers, status, error] of [
    ["no file name", {}, 400, "missing file name"],
    ["a name of dots", { "x-filename": "a/.." }, 400, "missing file name"],
  ]) {
    it(`refuses an upload with ${name}`, async () => {
      const res = await call("/api/clips/upload", {
        method: "POST",
        body: clip,
        headers,
      });
      assert.equal(res.status, status);
      assert.deepEqual(await res.json(), { error });
    });
  }

  it("reduces x-filename to a bare name", () => {
    assert.equal(bareName("C:\\clips\\a.mp4"), "a.mp4");
    assert.equal(bareName("../../etc/passwd"), "passwd");
    assert.equal(bareName(".."), "");
  });

  it("selects known clips only", async () => {
    const refused = await call("/api/clips/select", {
      method: "POST",
      body: { path: "var/nope.mp4" },
    });
    assert.equal(refused.status, 404);
    const { composer } = await json("/api/clips/select", {
      method: "POST",
      body: { path: "var/uploads/council-upload.mp4" },
    });
    assert.deepEqual(
      [composer.media_path, composer.transcript_path],
      ["var/uploads/council-upload.mp4", ""],
    );
  });
});

describe("transcription", () => {
  it("runs a job through its stages and saves a tape with some cues lacking words", async () => {
    await json("/api/clips/select", {
      method: "POST",
      body: { path: "var/uploads/council-upload.mp4" },
    });
    assert.deepEqual(await json("/api/tape/job"), { status: "idle" });
    assert.deepEqual(
      await json("/api/tape/transcribe", {
        method: "POST",
        body: { force: true },
      }),
      { status: "running", error: "" },
    );
    const seen = [];
    await pollUntil(
      async () => {
        const job = await json("/api/tape/job");
        seen.push(job.pct);
        return job;
      },
      (job) => job.status === "ready",
    );
    assert.equal(seen.at(-1), 100);
    assert.ok(
      seen.some((pct) => pct > 0 && pct < 100),
      String(seen),
    );
    const { cues } = await json("/api/tape");
    assert.ok(
      cues.some((c) => c.words?.length) && cues.some((c) => !c.words),
      "mixed cues",
    );
    const boot = await json("/api/bootstrap");
    assert.match(boot.composer.transcript_path, /council-upload/);
  });

  it("renames a speaker and cleans the tape", async () => {
    const { cues } = await json("/api/tape/label", {
      method: "POST",
      body: { from: "Speaker 2", to: "Chief" },
    });
    assert.deepEqual(
      [...new Set(cues.map((c) => c.speaker))],
      ["Speaker 1", "Chief"],
    );
    const empty = await call("/api/tape/label", {
      method: "POST",
      body: { from: "Chief", to: " " },
    });
    assert.equal(empty.status, 400);
    const cleaned = await json("/api/tape/clean", { method: "POST", body: {} });
    assert.equal(cleaned.cues.length, cues.length);
  });

  it("fetches a level's model until it is ready", async () => {
    const chosen = await json("/api/stt", {
      method: "POST",
      body: { level: "medium" },
    });
    assert.deepEqual(
      [chosen.level, chosen.download.status, chosen.download.level],
      ["medium", "running", "medium"],
    );
    const later = await pollUntil(
      () => json("/api/stt"),
      (stt) => stt.download.status !== "running",
    );
    assert.equal(later.download.status, "ready");
    assert.equal(later.levels.find((l) => l.id === "medium").ready, true);
    const refused = await call("/api/stt", {
      method: "POST",
      body: { level: "huge" },
    });
    assert.equal(refused.status, 400);
  });
});

describe("trim and tape tasks", () => {
  const attached = () =>
    host.state.desk.clips.find((c) => c.path === host.state.desk.selected);
  const select = (path) =>
    call("/api/clips/select", { method: "POST", body: { path } });

  for (const [name, body, status, trim] of [
    ["keeps marks within the clip", { start: 1.5, end: 4 }, 200, { start: 1.5, end: 4 }],
    ["refuses an end before the start", { start: 4, end: 1 }, 400, null],
    ["refuses an end past the clip", { start: 0, end: 99 }, 400, null],
    ["refuses marks that are not numbers", { start: "0", end: 2 }, 400, null],
  ]) {
    it(`trim ${name}`, async () => {
      const res = await call("/api/composer/trim", { method: "POST", body });
      assert.equal(res.status, status);
      assert.deepEqual(attached().trim, trim);
    });
  }

  it("runs speakers, diarize and repair on a tape on file, in order", async () => {
    const before = attached().tape;
    assert.ok(before.some((cue) => cue.tEnd === undefined));
    for (const path of ["/api/tape/speakers", "/api/tape/diarize", "/api/tape/repair"]) {
      const res = await call(path, { method: "POST", body: {} });
      assert.deepEqual([res.status, await res.json()], [200, {}]);
    }
    assert.deepEqual(attached().tapeTasks, ["speakers", "diarize", "repair"]);
    const { cues } = await json("/api/tape");
    assert.ok(cues.every((cue) => cue.tEnd > cue.t));
    assert.equal(cues.at(-1).tEnd, Math.round((cues.at(-1).t + 3) * 100) / 100);
    assert.deepEqual(
      cues.slice(0, -1).map((c) => c.tEnd),
      before.slice(0, -1).map((c) => c.tEnd),
    );
  });

  for (const path of ["/api/tape/speakers", "/api/tape/diarize", "/api/tape/repair"]) {
    it(`${path} refuses a clip without a tape`, async () => {
      await select("var/uploads/council-upload.mp4");
      const res = await call(path, { method: "POST", body: {} });
      assert.deepEqual([res.status, await res.json()], [400, { error: "no tape on file" }]);
      assert.deepEqual(attached().tapeTasks, []);
    });
  }
});
