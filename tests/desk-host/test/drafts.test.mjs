// The double's composer operations: grammar findings and their fixes,
// proposals, Send to X, the pasteboard and the agent.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import demo from "../seeds/demo.mjs";
import { findIssues, applyAll } from "../ops/drafts.mjs";
import { startDeskHost } from "../server.mjs";

let host;
let cookie = "";
const call = async (method, path, body) => {
  const res = await fetch(host.url + path, {
    method,
    headers: { "content-type": "application/json", cookie },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: await res.json() };
};
// Waits for what the host's state says; the limit only ends a hung test.
async function until(check, limit = 10_000) {
  const end = Date.now() + limit;
  while (!check()) {
    if (Date.now() > end) throw new Error("timed out waiting for the host");
    await new Promise((done) => setTimeout(done, 10));
  }
}
const composer = async () =>
  (await call("GET", "/api/bootstrap")).body.composer;

before(async () => {
  host = await startDeskHost({
    port: 0,
    seed: { ...demo, settings: { connections: { xai: "connected" } } },
    log: true,
  });
});
after(() => host.close());
beforeEach(async () => {
  host.reset();
  const res = await fetch(host.url + "/api/login", {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ handle: "ed", password: "demo-desk" }),
  });
  cookie = res.headers.get("set-cookie").split(";")[0];
});

describe("grammar", () => {
  it("finds repeated words, misspellings, double spaces and a missing full stop", () => {
    const text = "Teh fire at the the harbour  is out";
    const issues = findIssues(text);
    assert.deepEqual(
      issues.map((i) => [i.from, i.to, i.reason]),
      [
        ["Teh", "the", "spelling"],
        ["the the", "the", "repeated word"],
        ["  ", " ", "double space"],
        ["out", "out.", "the last sentence has no full stop"],
      ],
    );
    assert.equal(applyAll(text, issues), "the fire at the harbour is out.");
    assert.deepEqual(findIssues("constructor toString."), []);
  });

  it("applies a finding to the saved draft and the revised text as a whole", async () => {
    const draft = "Crews are are at the harbour";
    await call("POST", "/api/composer", { body: draft });
    assert.equal(
      (await call("POST", "/api/composer/grammar", { body: draft })).status,
      200,
    );
    let c = await composer();
    assert.equal(c.revised, "Crews are at the harbour.");
    const applied = await call("POST", "/api/composer/apply-issue", {
      issue: c.issues[0],
    });
    assert.equal(applied.body.composer.body, "Crews are at the harbour");
    c = await composer();
    assert.deepEqual(
      c.issues.map((i) => i.reason),
      ["the last sentence has no full stop"],
    );
    assert.equal(
      (await call("POST", "/api/composer/apply-revised")).body.composer.body,
      "Crews are at the harbour.",
    );
    assert.equal(
      (
        await call("POST", "/api/composer/apply-issue", {
          issue: { from: "nowhere", to: "x" },
        })
      ).status,
      409,
    );
  });

  it("needs the xAI connection", async () => {
    host.state.connections.find((c) => c.id === "xai").status = "paused";
    const res = await call("POST", "/api/composer/grammar", { body: "text" });
    assert.deepEqual(
      [res.status, res.body.error],
      [409, "needs xAI connection"],
    );
  });
});

describe("compose, send and the agent", () => {
  it("composes from the tape when the draft is empty and keeps the proposals", async () => {
    const res = await call("POST", "/api/composer/propose", {
      body: "",
      notes: "",
      style: "medium",
    });
    assert.equal(res.body.proposals.length, 3);
    assert.match(res.body.proposals[0].body, /^Good evening\./);
    assert.deepEqual((await composer()).proposals, res.body.proposals);
  });

  it("sends the saved draft for the posting account in use", async () => {
    assert.equal((await call("POST", "/api/composer/copy")).status, 400);
    await call("POST", "/api/composer", { body: "Fire out at the harbour." });
    assert.equal((await call("POST", "/api/composer/copy")).status, 200);
    assert.deepEqual(
      host.state.sent.map((s) => [s.body, s.account]),
      [["Fire out at the harbour.", "DemoDesk"]],
    );
    assert.equal(host.state.pasteboard.at(-1), "Fire out at the harbour.");
  });

  it("answers in a thread and rewrites the draft when asked", async () => {
    await call("POST", "/api/composer", {
      body: "Fire at the harbour. Crews stay overnight.",
    });
    const chat = (prompt) =>
      call("POST", "/api/agent/chat", { prompt, mode: "chat" });
    const plain = await chat("what do you think?");
    assert.equal(plain.body.composer, undefined);
    const short = await chat("make it shorter");
    assert.equal(short.body.composer.body, "Fire at the harbour.");
    assert.deepEqual(
      short.body.thread.messages.map((m) => m.role),
      ["user", "assistant", "user", "assistant"],
    );
    assert.equal((await composer()).body, "Fire at the harbour.");
  });
});

// The host works on the clip it has selected when it runs a request that
// names none: a request that waits before its work lands on the clip selected
// meanwhile; one whose answer alone waits was done on the clip of its time.
describe("the clip a request works on", () => {
  const HARBOUR = "var/dvr/harbour-dvr.mp4";
  const COUNCIL = "var/uploads/council-upload.mp4";
  const clip = (path) => host.state.desk.clips.find((c) => c.path === path);
  const OPS = [
    {
      op: "copy",
      send: () => call("POST", "/api/composer/copy"),
      landed: () => host.state.sent.map((s) => [s.clip, s.body]),
      on: (path) => [[path, clip(path).draft]],
    },
    {
      op: "propose",
      send: () => call("POST", "/api/composer/propose", { body: "Harbour words." }),
      landed: () => [...host.state.drafts].filter(([, extra]) => extra.proposals.length).map(([path]) => path),
      on: (path) => [path],
    },
    {
      op: "labelSpeaker",
      send: () => call("POST", "/api/tape/label", { from: "Speaker 2", to: "Chief Ortiz" }),
      landed: () =>
        host.state.desk.clips.filter((c) => c.tape?.some((cue) => cue.speaker === "Chief Ortiz")).map((c) => c.path),
      on: (path) => [path],
    },
  ];

  beforeEach(() => {
    clip(HARBOUR).draft = "Harbour words.";
    clip(COUNCIL).draft = "Council words.";
    clip(COUNCIL).tape = clip(HARBOUR).tape.map((cue) => ({ ...cue }));
  });

  for (const row of OPS) {
    for (const [slow, made, on] of [
      ["held before its work", false, COUNCIL],
      ["held in its answer alone", true, HARBOUR],
    ]) {
      it(`${row.op} ${slow} works on ${on === COUNCIL ? "the clip selected meanwhile" : "the clip it was asked on"}`, async () => {
        host.hold({ op: row.op, times: 1, made });
        const sent = row.send();
        await until(() => host.heldCount() === 1);
        assert.equal((await call("POST", "/api/clips/select", { path: COUNCIL })).status, 200);
        host.release();
        assert.equal((await sent).status, 200);
        assert.deepEqual(row.landed(), row.on(on));
      });
    }
  }
});
