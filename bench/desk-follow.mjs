// Follow mode with a 20,000-word transcript: how long each play-head update
// takes, from the video's time update to the committed highlight (the render,
// the class change and the scroll into view), over a minute of playback in
// headless Chromium against the host double.
//
//   node bench/desk-follow.mjs [--seconds 60] [--words 20000]
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import demo from "../tests/desk-host/seeds/demo.mjs";
import { launchChromium } from "../tests/e2e/lib/browser.mjs";
import { startHost } from "../tests/e2e/lib/desk-host.mjs";

const { values } = parseArgs({
  options: { seconds: { type: "string", default: "60" }, words: { type: "string", default: "20000" } },
});
const SECONDS = Number(values.seconds);
const WORDS = Number(values.words);
const CLIP_SECONDS = SECONDS + 5;

const VOCABULARY = "the council voted late tonight on harbour repairs and the mayor said crews would start work next week.".split(" ");

// Cues of 20 timed words each, spread over the minute, three cues a speaker.
function tape() {
  const cues = [];
  const step = SECONDS / WORDS;
  for (let first = 0; first < WORDS; first += 20) {
    const words = [];
    for (let i = first; i < Math.min(WORDS, first + 20); i++) {
      words.push({ w: VOCABULARY[i % VOCABULARY.length], t: i * step, tEnd: (i + 1) * step });
    }
    const n = cues.length;
    cues.push({
      id: `c${n}`,
      t: words[0].t,
      tEnd: words.at(-1).tEnd,
      clock: `${Math.floor(words[0].t)}s`,
      speaker: `Speaker ${(Math.floor(n / 3) % 2) + 1}`,
      text: words.map((w) => w.w).join(" "),
      words,
    });
  }
  return cues;
}

const work = mkdtempSync(join(tmpdir(), "desk-follow-"));
const clip = join(work, "minute.mp4");
execFileSync("ffmpeg", [
  "-hide_banner", "-loglevel", "error", "-y",
  "-f", "lavfi", "-i", `testsrc2=size=320x180:rate=15:duration=${CLIP_SECONDS}`,
  "-c:v", "libx264", "-profile:v", "baseline", "-pix_fmt", "yuv420p", "-preset", "veryfast", "-crf", "36",
  "-movflags", "+faststart", clip,
]);

const host = await startHost({
  seed: {
    ...demo,
    desk: { clips: [{ path: "var/dvr/minute.mp4", label: "A minute", kind: "dvr", fileAt: clip, duration: CLIP_SECONDS, tape: tape() }] },
  },
});
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  const login = await page.request.post(host.url + "/api/login", { data: { handle: "ed", password: "demo-desk" } });
  if (login.status() !== 200) throw new Error(`sign-in failed: ${login.status()}`);
  await page.goto(host.url + "/?from=splash");
  await page.waitForSelector(".tx-doc .tx-word", { timeout: 60_000 });
  const shown = await page.locator(".tx-word").count();

  const steps = await page.evaluate(async (seconds) => {
    const video = document.querySelector("video.trim-video");
    const doc = document.querySelector(".tx-doc");
    const times = [];
    let started = null;
    // Capture on the window runs before the page's own listener on the video.
    window.addEventListener("timeupdate", () => (started = performance.now()), true);
    new MutationObserver(() => {
      if (started === null) return;
      times.push(performance.now() - started);
      started = null;
    }).observe(doc, { attributes: true, subtree: true, attributeFilter: ["class"] });
    video.muted = true;
    await video.play();
    await new Promise((done) => {
      const check = () => (video.currentTime >= seconds || video.ended ? done() : setTimeout(check, 200));
      check();
    });
    video.pause();
    return times;
  }, SECONDS);

  steps.sort((a, b) => a - b);
  const median = steps[Math.floor(steps.length / 2)];
  const p99 = steps[Math.min(steps.length - 1, Math.floor(steps.length * 0.99))];
  const worst = steps.at(-1);
  console.log(`desk follow mode: ${shown} words shown, ${steps.length} play-head updates over ${SECONDS} s`);
  console.log(`  script time per update: median ${median.toFixed(2)} ms`);
  for (const [name, value, goal] of [["99th percentile", p99, 4], ["worst", worst, 16]]) {
    const ratio = value / goal;
    console.log(`  ${name.padEnd(15)} ${value.toFixed(2).padStart(6)} ms  goal <= ${goal} ms  ratio ${ratio.toFixed(2)}${ratio <= 1 ? "" : "  MISSED"}`);
  }
} finally {
  await browser.close();
  await host.close();
  rmSync(work, { recursive: true, force: true });
}
