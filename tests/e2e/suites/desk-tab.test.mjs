// The Desk tab's road from clip to transcript, in headless Chromium against
// the host double: selection, playback and marks, download, upload, sync,
// transcription with its progress, follow and copy modes, renaming, and a
// clip switch in the middle of a run.
import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import demo from "../../desk-host/seeds/demo.mjs";
import { openDesk, sentSince, until, useDesk } from "../lib/desk.mjs";

const CLIP_FILE = fileURLToPath(new URL("../../desk-host/media/council-upload.mp4", import.meta.url));

const desk = useDesk({ seed: { ...demo, desk: { jobMs: 3000, downloadMs: 1500 } } });
let context;
let page;
let errors = [];

beforeEach(async () => {
  desk.host.reset();
  ({ context, page, errors } = await openDesk(desk, { acceptDownloads: true }));
  await page.waitForSelector(".desk .rail .clip");
});
afterEach(async () => {
  await context?.close();
  assert.deepEqual(errors, []);
});

const clipButton = (label) => page.locator(".rail .clip", { hasText: label });
const selectedLabel = () => page.locator(".rail .clip.on .clip-show").textContent();
const marks = () => page.locator(".mark-time").allTextContents();

async function selectClip(label) {
  await clipButton(label).click();
  await page.waitForFunction((label) => document.querySelector(".rail .clip.on .clip-show")?.textContent === label, label);
}

// Plays the video muted until its play head passes `seconds`, then pauses it.
async function playTo(seconds) {
  await page.evaluate(async (seconds) => {
    const video = document.querySelector("video.trim-video");
    video.muted = true;
    await video.play();
    await new Promise((done) => {
      const check = () => (video.currentTime >= seconds ? done() : requestAnimationFrame(check));
      check();
    });
    video.pause();
  }, seconds);
}

async function seekTo(seconds) {
  await page.evaluate(async (seconds) => {
    const video = document.querySelector("video.trim-video");
    if (video.readyState < 1) await new Promise((done) => video.addEventListener("loadedmetadata", done, { once: true }));
    await new Promise((done) => {
      video.addEventListener("seeked", done, { once: true });
      video.currentTime = seconds;
    });
  }, seconds);
}

const toSeconds = (clock) => {
  const [minutes, seconds] = clock.split(":");
  return Number(minutes) * 60 + Number(seconds);
};

describe("clips and the trim player", () => {
  it("selects a clip, plays it, sets marks and downloads it", async () => {
    assert.equal(await selectedLabel(), "Harbour fire, evening news");
    assert.deepEqual(await page.locator(".rail .clip-meta").allTextContents(), ["dvr · tape", "upload", "2026-12-13"]);
    await selectClip("Council vote, phone video");
    assert.match(await page.locator("video.trim-video").getAttribute("src"), /^\/api\/media\?src=var%2Fuploads%2Fcouncil-upload\.mp4$/);
    // The probe or the metadata sets the end mark to the clip's length.
    await page.waitForFunction(() => document.querySelectorAll(".mark-time")[1]?.textContent === "00:08.0");
    assert.equal(await page.locator(".tx .faint", { hasText: "No tape" }).count(), 1);

    await playTo(1.5);
    await page.getByRole("button", { name: "Set start" }).click();
    const [start] = await marks();
    assert.ok(toSeconds(start) >= 1.5 && toSeconds(start) < 3, start);
    await playTo(3);
    await page.getByRole("button", { name: "Set end" }).click();
    const [, end] = await marks();
    assert.ok(toSeconds(end) >= 3 && toSeconds(end) < 6, end);
    assert.notEqual(await page.locator(".now-read").textContent(), "00:00.0");

    // "Set start" past the end mark: the old end becomes the start.
    await seekTo(6.5);
    await page.getByRole("button", { name: "Set start" }).click();
    assert.deepEqual(await marks(), [end, "00:06.5"]);

    const [download] = await Promise.all([
      page.waitForEvent("download"),
      page.getByRole("button", { name: "Download New Clip" }).click(),
    ]);
    assert.equal(download.suggestedFilename(), "council-upload.mp4");
    assert.equal(new URL(download.url()).search, "?src=var%2Fuploads%2Fcouncil-upload.mp4");
  });

  it("uploads a picked file, twice in a row, and attaches it", async () => {
    const picker = page.locator('input[type="file"]');
    assert.equal(await picker.getAttribute("accept"), "video/mp4,video/quicktime,video/webm,.mp4,.mov,.m4v,.webm");
    for (let i = 0; i < 2; i++) {
      await picker.setInputFiles({ name: "Night desk.mp4", mimeType: "video/mp4", buffer: await readClip() });
      await page.waitForFunction(() => document.querySelector(".rail .clip.on .clip-show")?.textContent === "Night desk.mp4");
      await page.waitForFunction(() => !document.querySelector(".rail-tools button:disabled"));
    }
    const uploads = desk.host.callsOf("uploadClip");
    assert.equal(uploads.length, 2);
    assert.deepEqual(uploads.map((c) => c.headers["x-filename"]), ["Night desk.mp4", "Night desk.mp4"]);
    assert.equal(await page.locator(".rail .clip.on .clip-meta").textContent(), "upload");
    assert.equal(await page.locator(".rail .clip", { hasText: "Night desk.mp4" }).count(), 1);
    assert.match(await page.locator("video.trim-video").getAttribute("src"), /Night%20desk\.mp4$/);
  });

  it("syncs a new clip into the rail", async () => {
    await page.getByRole("button", { name: "Sync" }).click();
    await clipButton("Grabien pull 1").waitFor();
    assert.equal(await page.locator(".rail .clip").count(), 4);
    assert.equal(await page.locator(".rail .clip").first().locator(".clip-meta").textContent(), "dvr");
  });
});

async function readClip() {
  const { readFile } = await import("node:fs/promises");
  return readFile(CLIP_FILE);
}

describe("transcription and transcript", () => {
  it("transcribes a clip and shows its progress until the transcript arrives", async () => {
    await selectClip("Council vote, phone video");
    await page.locator(".tx .faint", { hasText: "No tape" }).waitFor();
    const button = page.getByRole("button", { name: "Transcribe" });
    await button.click();
    const track = page.getByRole("status");
    await track.waitFor();
    assert.match(await track.textContent(), /Extracting audio|Transcribing/);
    assert.equal(await button.isDisabled(), true);
    await page.waitForFunction(() => /Transcribing \d+%/.test(document.querySelector('[role="status"]')?.textContent ?? ""));
    await page.locator(".tx-doc .tx-turn").first().waitFor({ timeout: 60_000 });
    await track.waitFor({ state: "detached" });
    assert.deepEqual(await page.locator(".tx-speakers .tx-sp").allTextContents(), ["Speaker 1", "Speaker 2"]);
    assert.equal(await page.locator(".tx-turn").count(), 3);
    assert.equal(await button.isDisabled(), false);
    assert.equal(desk.host.callsOf("transcribe")[0].body, '{"force":true}');
  });

  it("follows the play head word by word", async () => {
    await page.locator(".tx-doc .tx-word").first().waitFor();
    // Every change of the highlighted word is recorded in the page, from the
    // start until the play head passes 5 s, however slowly the machine plays.
    await page.evaluate(() => {
      const words = () => [...document.querySelectorAll(".tx-word")];
      const seen = [words().findIndex((el) => el.classList.contains("on"))];
      window.__seen = seen;
      new MutationObserver(() => {
        const word = words().findIndex((el) => el.classList.contains("on"));
        if (seen.at(-1) !== word) seen.push(word);
      }).observe(document.querySelector(".tx-doc"), {
        subtree: true,
        attributes: true,
        attributeFilter: ["class"],
      });
      const video = document.querySelector("video.trim-video");
      video.muted = true;
      return video.play();
    });
    await page.waitForFunction(() => document.querySelector("video.trim-video").currentTime > 5, null, {
      timeout: 30_000,
    });
    await page.evaluate(() => document.querySelector("video.trim-video").pause());
    const seen = await page.evaluate(() => window.__seen);
    assert.ok(seen.length >= 4, JSON.stringify(seen));
    assert.equal(await page.locator(".tx-word.on").count(), 1);
    // The highlighted words come in the transcript's order.
    assert.ok(seen.every((index, i) => index >= 0 && (i === 0 || index > seen[i - 1])), JSON.stringify(seen));
    // A press on a word seeks the video there.
    await page.locator(".tx-word", { hasText: "chief" }).click();
    const at = await page.evaluate(() => document.querySelector("video.trim-video").currentTime);
    assert.ok(at > 4 && at < 6, String(at));
  });

  it("copies what lies between the marks in copy mode", async () => {
    await page.locator(".tx-doc .tx-word").first().waitFor();
    await page.getByRole("button", { name: "Select" }).click();
    assert.equal(await page.locator(".tx.copy .tx-doc.select .tx-graf.select").count(), 3);
    assert.equal(await page.locator(".tx-word").count(), 0);
    await seekTo(2.2);
    await page.getByRole("button", { name: "Set start" }).click();
    await seekTo(3.8);
    await page.getByRole("button", { name: "Set end" }).click();
    assert.deepEqual(await page.locator(".tx-turn .tx-graf").allTextContents(), ["The fire started in a storage shed just after six."]);
    assert.deepEqual(await page.locator(".tx-speakers .tx-sp").allTextContents(), ["Speaker 2"]);
    await page.locator(".tx-head .icon-btn").click();
    // The copy button hands the text to the host's pasteboard too.
    await page.waitForFunction(() => document.querySelector(".tx-head .icon-btn")?.title === "Copied");
    const copied = desk.host.callsOf("POST /api/composer/clipboard").map((c) => JSON.parse(c.body).body);
    assert.deepEqual(copied, ["Speaker 2\nThe fire started in a storage shed just after six."]);
    // Marks in the pause between the first two cues exclude every cue.
    await seekTo(1.5);
    await page.getByRole("button", { name: "Set start" }).click();
    await seekTo(1.95);
    await page.getByRole("button", { name: "Set end" }).click();
    assert.deepEqual(await marks(), ["00:01.5", "00:02.0"]);
    await page.locator(".tx .faint", { hasText: "No tape" }).waitFor();
    assert.equal(await page.locator(".tx-speakers").count(), 0);
    assert.equal(await page.locator(".tx-head .icon-btn").isDisabled(), true);
  });

  it("renames a speaker everywhere through the host", async () => {
    const speaker = page.locator(".tx-speakers .tx-sp", { hasText: "Speaker 2" });
    await speaker.dblclick();
    const field = page.locator(".tx-sp-in");
    await field.fill("Nobody");
    await field.press("Escape");
    assert.equal(desk.host.callsOf("labelSpeaker").length, 0);
    await speaker.dblclick();
    await field.fill("  Chief Ortiz ");
    await field.press("Enter");
    await page.locator(".tx-speakers .tx-sp", { hasText: "Chief Ortiz" }).waitFor();
    assert.deepEqual(desk.host.callsOf("labelSpeaker").map((c) => JSON.parse(c.body)), [{ from: "Speaker 2", to: "Chief Ortiz" }]);
    assert.deepEqual(await page.locator(".tx-label .tx-sp").allTextContents(), ["Speaker 1", "Chief Ortiz", "Speaker 1"]);
  });

  // A failed pass of either request empties the cues; the name being typed stays.
  for (const op of ["tape", "tapeJob"]) {
    it(`keeps a rename being typed through a ${op} pass answered 500`, async () => {
      await page.locator(".tx-speakers .tx-sp", { hasText: "Speaker 2" }).dblclick();
      const field = page.locator(".tx-sp-in");
      await field.fill("Chief");
      desk.host.fail(op, { status: 500, error: "tape store busy", times: 1 });
      await until(() => !desk.host.faults.has(op), { what: `a ${op} answered 500` });
      // The next pass brings the tape again.
      const passes = desk.host.callsOf("tape").length;
      await until(() => desk.host.callsOf("tape").filter((c, i) => i >= passes && c.answered).length > 0, {
        what: "a pass after the failed one",
      });
      assert.equal(await field.inputValue(), "Chief");
      await field.press("End");
      await page.keyboard.type(" Ortiz");
      await field.press("Enter");
      await page.locator(".tx-speakers .tx-sp", { hasText: "Chief Ortiz" }).waitFor();
      assert.deepEqual(desk.host.callsOf("labelSpeaker").map((c) => JSON.parse(c.body)), [{ from: "Speaker 2", to: "Chief Ortiz" }]);
    });
  }

  it("empties the transcript on a failed pass while no name is being typed", async () => {
    await page.locator(".tx-doc .tx-turn").first().waitFor();
    desk.host.fail("tape", { status: 500, error: "tape store busy" });
    await page.locator(".tx .faint", { hasText: "No tape" }).waitFor();
    assert.equal(await page.locator(".tx-speakers").count(), 0);
    desk.host.clearFaults();
    await page.locator(".tx-doc .tx-turn").first().waitFor();
  });

  it("stops a run when another clip is attached mid-way", async () => {
    desk.host.state.desk.jobMs = 60_000;
    await selectClip("Council vote, phone video");
    await page.getByRole("button", { name: "Transcribe" }).click();
    await page.getByRole("status").waitFor();
    // The late cut's last job failed: a run still waiting would now read that
    // failure and show it.
    const mark = desk.host.callsOf("tapeJob").length;
    await selectClip("Late cut");
    // The new clip's watch asks at once and every 2.5 s; by its third pass the
    // old run's next check (2 s) has long been answered.
    await until(() => desk.host.callsOf("tapeJob").length >= mark + 3, { what: "three job passes" });
    assert.equal(await page.locator(".tx-launch", { hasText: "audio track unreadable" }).count(), 0);
    assert.equal(await page.getByRole("status").count(), 0);
    assert.equal(await page.getByRole("button", { name: "Transcribe" }).isDisabled(), false);
  });
});

// Every control of the tab: a row presses one control and checks the requests
// it sent (polls, reloads and presence beats left out) and what the view shows
// after. `null` as a body: a raw upload, whose bytes the double does not log.
const CONTROLS = [
  {
    // The host has the draft: nothing is saved before the selection.
    name: "a clip in the rail",
    press: () => clipButton("Council vote, phone video").click(),
    sends: [["POST", "/api/clips/select", { path: "var/uploads/council-upload.mp4" }]],
    shows: async () => {
      await page.waitForFunction(
        () => document.querySelector(".rail .clip.on .clip-show")?.textContent === "Council vote, phone video",
      );
      await page.locator(".tx .faint", { hasText: "No tape" }).waitFor();
    },
  },
  {
    name: "a clip in the rail after an edit",
    press: async () => {
      await page.locator(".draft-pane textarea.body").fill("Harbour words");
      await clipButton("Council vote, phone video").click();
    },
    sends: [
      ["POST", "/api/composer", { body: "Harbour words" }],
      ["POST", "/api/clips/select", { path: "var/uploads/council-upload.mp4" }],
    ],
    shows: async () => {
      await page.waitForFunction(
        () => document.querySelector(".rail .clip.on .clip-show")?.textContent === "Council vote, phone video",
      );
      await page.locator(".tx .faint", { hasText: "No tape" }).waitFor();
    },
  },
  {
    name: "Sync",
    press: () => page.getByRole("button", { name: "Sync" }).click(),
    sends: [["POST", "/api/clips/sync", {}]],
    shows: () => clipButton("Grabien pull 1").waitFor(),
  },
  {
    name: "the upload picker",
    press: async () =>
      page
        .locator('input[type="file"]')
        .setInputFiles({ name: "Night desk.mp4", mimeType: "video/mp4", buffer: await readClip() }),
    sends: [["POST", "/api/clips/upload", null]],
    shows: () =>
      page.waitForFunction(() => document.querySelector(".rail .clip.on .clip-show")?.textContent === "Night desk.mp4"),
  },
  {
    name: "Download New Clip",
    press: async () => {
      const [download] = await Promise.all([
        page.waitForEvent("download"),
        page.getByRole("button", { name: "Download New Clip" }).click(),
      ]);
      assert.equal(download.suggestedFilename(), "harbour-dvr.mp4");
    },
    sends: [],
    shows: async () => assert.equal(desk.host.callsOf("download").length, 1),
  },
  {
    name: "Hide clips",
    press: () => page.getByTitle("Hide clips").click(),
    sends: [],
    shows: () => page.getByTitle("Show clips").waitFor(),
  },
  {
    name: "Show drafts",
    press: () => page.getByTitle(/^(Show|Hide) drafts$/).click(),
    sends: [],
    shows: () => page.getByTitle(/^(Show|Hide) drafts$/).waitFor(),
  },
  {
    name: "Set start and Set end",
    press: async () => {
      await seekTo(2);
      await page.getByRole("button", { name: "Set start" }).click();
      await seekTo(5);
      await page.getByRole("button", { name: "Set end" }).click();
    },
    sends: [],
    shows: async () => assert.deepEqual(await marks(), ["00:02.0", "00:05.0"]),
  },
  {
    name: "Select and Follow",
    press: async () => {
      await page.locator(".tx-doc .tx-turn").first().waitFor();
      await page.getByRole("button", { name: "Select", exact: true }).click();
      await page.locator(".tx.copy").waitFor();
      await page.getByRole("button", { name: "Follow", exact: true }).click();
    },
    sends: [],
    shows: () => page.locator(".tx.follow").waitFor(),
  },
  {
    name: "the STT level",
    press: () => page.locator(".stt-pick select").selectOption("small"),
    sends: [["POST", "/api/stt", { level: "small" }]],
    shows: async () => {
      // The picker shows the host's answer once it comes.
      await page.waitForFunction(() => document.querySelector(".stt-pick select")?.value === "small");
      assert.equal(desk.host.state.desk.stt.level, "small");
    },
  },
  {
    name: "Transcribe",
    before: () => selectClip("Council vote, phone video"),
    press: async () => {
      await page.locator(".tx .faint", { hasText: "No tape" }).waitFor();
      await page.getByRole("button", { name: "Transcribe" }).click();
    },
    sends: [["POST", "/api/tape/transcribe", { force: true }]],
    shows: () => page.locator(".tx-doc .tx-turn").first().waitFor({ timeout: 60_000 }),
  },
  {
    name: "renaming a speaker",
    press: async () => {
      await page.locator(".tx-speakers .tx-sp", { hasText: "Speaker 1" }).dblclick();
      await page.locator(".tx-sp-in").fill("Anchor");
      await page.locator(".tx-sp-in").press("Enter");
    },
    sends: [["POST", "/api/tape/label", { from: "Speaker 1", to: "Anchor" }]],
    shows: () => page.locator(".tx-speakers .tx-sp", { hasText: "Anchor" }).waitFor(),
  },
];

describe("every control", () => {
  for (const row of CONTROLS) {
    it(row.name, async () => {
      await row.before?.();
      await page.waitForFunction(() => !document.querySelector(".rail-tools button:disabled"));
      const mark = desk.host.calls.length;
      await row.press();
      await row.shows();
      assert.deepEqual(sentSince(desk.host, mark), row.sends);
    });
  }
});
