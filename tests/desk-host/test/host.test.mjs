// The host double's own contract: what the pages and the other suites rely on.
import assert from "node:assert/strict";
import { mkdtempSync, mkdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, beforeEach, describe, it } from "node:test";
import demo from "../seeds/demo.mjs";
import { startDeskHost } from "../server.mjs";

const dist = mkdtempSync(join(tmpdir(), "desk-host-dist-"));
mkdirSync(join(dist, "assets"));
mkdirSync(join(dist, "brand"));
writeFileSync(join(dist, "index.html"), "<!doctype html><div id=root></div>");
writeFileSync(join(dist, "assets", "index-abc.js"), "console.log(1)");
writeFileSync(join(dist, "brand", "clip.mp4"), Buffer.from("0123456789"));

let host;
const url = (path) => host.url + path;
const post = (path, body, headers = {}) =>
  fetch(url(path), {
    method: "POST",
    headers: { "content-type": "application/json", ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
const cookieOf = (res) => res.headers.get("set-cookie")?.split(";")[0] ?? "";

before(async () => {
  host = await startDeskHost({ port: 0, dist, seed: demo, control: true, log: true });
});
after(() => host.close());
beforeEach(() => host.reset());

// Waits for what the host's state says; the limit only ends a hung test.
async function until(check, limit = 10_000) {
  const end = Date.now() + limit;
  while (!check()) {
    if (Date.now() > end) throw new Error("timed out waiting for the host");
    await new Promise((done) => setTimeout(done, 10));
  }
}

describe("session and sign-in", () => {
  it("answers the session to any origin without credentials", async () => {
    const res = await fetch(url("/api/session"), { headers: { origin: "app://localhost" } });
    assert.equal(res.status, 200);
    assert.equal(res.headers.get("access-control-allow-origin"), "*");
    assert.equal(res.headers.get("access-control-allow-credentials"), null);
    assert.deepEqual(await res.json(), {
      user: null,
      has_users: true,
      loopback_user: { display: "Ed Marlow" },
      gate_required: false,
    });
  });

  it("signs in with an HttpOnly cookie that opens the bootstrap", async () => {
    assert.equal((await fetch(url("/api/bootstrap"))).status, 401);
    const bad = await post("/api/login", { handle: "ed", password: "nope" });
    assert.equal(bad.status, 401);
    assert.deepEqual(await bad.json(), { error: "wrong handle or password" });
    const res = await post("/api/login", { handle: "ed", password: "demo-desk" });
    assert.equal(res.status, 200);
    assert.match(res.headers.get("set-cookie"), /HttpOnly/);
    const boot = await (
      await fetch(url("/api/bootstrap"), { headers: { cookie: cookieOf(res) } })
    ).json();
    assert.equal(boot.user.display, "Ed Marlow");
    for (const key of ["users", "gates", "composer", "connections"]) assert.ok(key in boot, key);
    assert.equal(
      boot.users.some((u) => "password" in u),
      false,
    );
  });

  it("creates the first member on sign-up, then refuses a second workspace", async () => {
    host.unseed();
    host.reset();
    const res = await post("/api/signup", { handle: "@zed", password: "pw", workspace_name: "Z" });
    assert.equal(res.status, 200);
    const boot = await (
      await fetch(url("/api/bootstrap"), { headers: { cookie: cookieOf(res) } })
    ).json();
    assert.deepEqual(
      [boot.user.display, boot.users[0].role, boot.workspace.name],
      ["zed", "app-admin", "Z"],
    );
    assert.equal((await post("/api/signup", { handle: "x", password: "y" })).status, 409);
    host.seed(demo);
  });

  it("claims an invite once and signs in as this Mac from loopback", async () => {
    const claim = await post("/api/invite/claim", {
      handle: "ann",
      token: "demo-invite",
      password: "pw",
    });
    assert.equal(claim.status, 200);
    assert.equal(
      (await post("/api/invite/claim", { handle: "ann", token: "demo-invite", password: "pw" }))
        .status,
      403,
    );
    assert.equal((await post("/api/login", { handle: "ann", password: "pw" })).status, 200);
    const loop = await post("/api/loopback-session");
    assert.equal(loop.status, 200);
    assert.equal((await loop.json()).user.handle, "ed");
  });
});

describe("control interface", () => {
  it("is off, and no call is logged, unless asked for", async () => {
    const plain = await startDeskHost({ port: 0, dist, seed: demo });
    try {
      const stop = await fetch(plain.url + "/__control/stop", {
        method: "POST",
        headers: { "content-type": "text/plain" },
        body: "{}",
      });
      assert.equal(stop.status, 405);
      const calls = await fetch(plain.url + "/__control/calls");
      assert.equal(calls.headers.get("content-type"), "text/html; charset=utf-8");
      const login = await fetch(plain.url + "/api/login", {
        method: "POST",
        body: JSON.stringify({ handle: "ed", password: "demo-desk" }),
      });
      assert.equal(login.status, 200);
      assert.deepEqual(plain.calls, []);
      assert.equal((await fetch(plain.url + "/api/session")).status, 200);
    } finally {
      await plain.close();
    }
  });

  it("forces a failure a number of times, then answers again", async () => {
    host.fail("session", { status: 503, error: "down", times: 1 });
    const res = await fetch(url("/api/session"));
    assert.deepEqual([res.status, await res.json()], [503, { error: "down" }]);
    assert.equal((await fetch(url("/api/session"))).status, 200);
  });

  it("delays and drops through HTTP control calls, and records requests", async () => {
    await post("/__control/delay", { op: "GET /api/session", ms: 150, times: 1 });
    const t0 = Date.now();
    await fetch(url("/api/session"));
    assert.ok(Date.now() - t0 >= 140);
    await post("/__control/fail", { op: "session", status: 0, times: 1 });
    await assert.rejects(fetch(url("/api/session")));
    await post("/api/presence", { tab: "desk" });
    const { calls } = await (await fetch(url("/__control/calls"))).json();
    const last = calls.at(-1);
    assert.deepEqual(
      [last.op, last.body, last.headers["content-type"]],
      ["presence", '{"tab":"desk"}', "application/json"],
    );
  });

  it("trickles an answer forever: headers, then a blank now and then, never the end", async () => {
    await post("/__control/trickle", { op: "GET /api/session", times: 1 });
    const res = await fetch(url("/api/session"));
    assert.equal(res.status, 200);
    const reader = res.body.getReader();
    const bytes = [];
    while (bytes.length < 2) bytes.push(...(await reader.read()).value);
    assert.deepEqual(bytes, [32, 32]);
    await reader.cancel();
    assert.equal((await (await fetch(url("/api/session"))).json()).has_users, true);
  });

  it("sends a late answer made from the state as it was when asked", async () => {
    const cookie = cookieOf(await post("/api/login", { handle: "ed", password: "demo-desk" }));
    const clips = () => fetch(url("/api/clips"), { headers: { cookie } }).then((res) => res.json());
    const before = (await clips()).clips.length;
    await post("/__control/late", { op: "clips", ms: 300, times: 1 });
    const asked = clips();
    await until(() => host.callsOf("clips").length === 2);
    // A sync while the answer waits does not show in it.
    assert.equal((await post("/api/clips/sync", {}, { cookie })).status, 200);
    assert.equal((await asked).clips.length, before);
    assert.equal((await clips()).clips.length, before + 1);
  });

  it("sets fields of an answer a number of times, over HTTP too", async () => {
    await post("/__control/patch", {
      op: "session",
      fields: { has_users: "yes", "loopback_user.display": {}, "extra.deep": [1] },
      times: 1,
    });
    const patched = await (await fetch(url("/api/session"))).json();
    assert.deepEqual(patched, {
      user: null,
      has_users: "yes",
      loopback_user: { display: {} },
      gate_required: false,
      extra: { deep: [1] },
    });
    assert.equal((await (await fetch(url("/api/session"))).json()).has_users, true);
  });

  it("answers with a body that is not JSON after the operation ran, over HTTP too", async () => {
    const login = await post("/api/login", { handle: "ed", password: "demo-desk" });
    const cookie = { cookie: cookieOf(login) };
    await post("/__control/raw", { op: "POST /api/workspace", type: "text/plain", text: "OK" });
    const saved = await post("/api/workspace", { name: "Late desk" }, cookie);
    assert.equal(saved.status, 200);
    assert.equal(saved.headers.get("content-type"), "text/plain");
    assert.equal(await saved.text(), "OK");
    assert.equal(host.state.workspace.name, "Late desk");

    host.raw("*", { text: "<!doctype html><p>Wi-Fi sign-in</p>", times: 2 });
    for (const path of ["/api/bootstrap", "/api/clips"]) {
      const res = await fetch(url(path), { headers: cookie });
      assert.equal(res.headers.get("content-type"), "text/html");
      assert.equal(await res.text(), "<!doctype html><p>Wi-Fi sign-in</p>");
    }
    assert.ok((await (await fetch(url("/api/bootstrap"), { headers: cookie })).json()).user);
    host.raw("*", { text: "<p>portal</p>" });
    await post("/__control/clear");
    assert.ok((await (await fetch(url("/api/clips"), { headers: cookie })).json()).clips);
  });

  it("answers an empty reply labelled as a web page after the operation ran, 200 or 204", async () => {
    const cookie = { cookie: cookieOf(await post("/api/login", { handle: "ed", password: "demo-desk" })) };
    for (const status of [200, 204]) {
      await post("/__control/raw", { op: "saveComposer", status, times: 1 });
      const saved = await post("/api/composer", { body: `Saved with ${status}.` }, cookie);
      assert.deepEqual(
        [saved.status, saved.headers.get("content-type"), await saved.text()],
        [status, "text/html", ""],
      );
      assert.equal(
        host.state.desk.clips.find((c) => c.path === host.state.desk.selected).draft,
        `Saved with ${status}.`,
      );
    }
  });

  it("cuts an answer off once the operation has done its work, over HTTP too", async () => {
    const cookie = { cookie: cookieOf(await post("/api/login", { handle: "ed", password: "demo-desk" })) };
    const council = "var/uploads/council-upload.mp4";
    await post("/__control/cut", { op: "selectClip", times: 1 });
    // A refusal is answered and leaves the cut waiting.
    assert.equal((await post("/api/clips/select", { path: "var/none.mp4" }, cookie)).status, 404);
    const cut = await post("/api/clips/select", { path: council }, cookie);
    assert.equal(cut.status, 200);
    await assert.rejects(cut.text());
    assert.equal(host.state.desk.selected, council);
    const harbour = await post("/api/clips/select", { path: "var/dvr/harbour-dvr.mp4" }, cookie);
    assert.equal((await harbour.json()).composer.media_path, "var/dvr/harbour-dvr.mp4");
    host.cut("POST /api/clips/select");
    host.clearFaults();
    assert.equal((await post("/api/clips/select", { path: council }, cookie)).status, 200);
  });

  it("sends an operation elsewhere before it runs, over HTTP too", async () => {
    const login = await post("/api/login", { handle: "ed", password: "demo-desk" });
    const cookie = { cookie: cookieOf(login) };
    const before = host.state.desk.clips.find((c) => c.path === host.state.desk.selected).draft;
    await post("/__control/redirect", { op: "POST /api/composer", times: 1 });
    const moved = await post("/api/composer", { body: "Crews stay." }, cookie);
    assert.equal(moved.url, url("/sign-in"));
    assert.ok(moved.redirected);
    assert.match(await moved.text(), /^<!doctype html>/);
    assert.equal(
      host.state.desk.clips.find((c) => c.path === host.state.desk.selected).draft,
      before,
    );

    host.redirect("bootstrap", { status: 307, to: "/elsewhere" });
    const held = await fetch(url("/api/bootstrap"), { headers: cookie, redirect: "manual" });
    assert.deepEqual([held.status, held.headers.get("location")], [307, "/elsewhere"]);
    host.clearFaults();
    const saved = await post("/api/composer", { body: "Crews stay." }, cookie);
    assert.deepEqual([saved.status, saved.redirected], [200, false]);
  });

  it("holds every request until released, then answers them all", async () => {
    await post("/__control/hold");
    const answers = [fetch(url("/api/session")), post("/api/presence", { tab: "desk" })];
    await until(() => host.heldCount() === 2);
    const settled = await Promise.race([
      Promise.all(answers).then(() => "answered"),
      new Promise((done) => setImmediate(() => done("held"))),
    ]);
    assert.equal(settled, "held");
    await post("/__control/release");
    const statuses = (await Promise.all(answers)).map((res) => res.status);
    assert.deepEqual(statuses, [200, 401]);
    assert.equal(host.heldCount(), 0);
  });

  it("holds only the first requests of one operation when asked", async () => {
    await post("/__control/hold", { op: "session", times: 1 });
    const held = fetch(url("/api/session"));
    await until(() => host.heldCount() === 1);
    assert.equal((await fetch(url("/api/session"))).status, 200);
    assert.equal((await post("/api/presence", { tab: "desk" })).status, 401);
    assert.equal(host.heldCount(), 1);
    await post("/__control/release");
    assert.equal((await held).status, 200);
  });

  it("with made, does a held request's work at once and holds only its answer", async () => {
    const login = await post("/api/login", { handle: "ed", password: "demo-desk" });
    const cookie = { cookie: cookieOf(login) };
    const council = "var/uploads/council-upload.mp4";
    await post("/__control/hold", { op: "selectClip", times: 2, made: true });
    const selected = post("/api/clips/select", { path: council }, cookie);
    const refused = post("/api/clips/select", { path: "var/none.mp4" }, cookie);
    await until(() => host.heldCount() === 2);
    assert.equal(host.state.desk.selected, council);
    const saved = await post("/api/composer", { body: "typed meanwhile" }, cookie);
    assert.equal(saved.status, 200);
    assert.equal(host.state.desk.clips.find((c) => c.path === council).draft, "typed meanwhile");
    assert.equal(host.heldCount(), 2);
    await post("/__control/release");
    const answer = await selected;
    assert.equal((await answer.json()).composer.media_path, council);
    assert.deepEqual([(await refused).status, host.heldCount()], [404, 0]);
  });

  it("answers unknown operations and bad bodies with an error text", async () => {
    const res = await fetch(url("/api/nothing"));
    assert.deepEqual([res.status, await res.json()], [404, { error: "no such operation" }]);
    const bad = await fetch(url("/api/login"), { method: "POST", body: "{oops" });
    assert.deepEqual([bad.status, await bad.json()], [400, { error: "body is not JSON" }]);
  });
});

describe("pages", () => {
  for (const [path, status, type] of [
    ["/", 200, "text/html; charset=utf-8"],
    ["/?from=splash", 200, "text/html; charset=utf-8"],
    ["/assets/index-abc.js", 200, "text/javascript; charset=utf-8"],
    ["/assets/missing.js", 404, "application/json; charset=utf-8"],
    ["/brand/../../../etc/passwd", 200, "text/html; charset=utf-8"],
    ["//api/session", 200, "application/json; charset=utf-8"],
  ]) {
    it(`serves ${path}`, async () => {
      const res = await fetch(url(path));
      assert.deepEqual([res.status, res.headers.get("content-type")], [status, type]);
    });
  }

  it("answers byte ranges", async () => {
    const res = await fetch(url("/brand/clip.mp4"), { headers: { range: "bytes=2-4" } });
    assert.equal(res.status, 206);
    assert.equal(res.headers.get("content-range"), "bytes 2-4/10");
    assert.equal(await res.text(), "234");
  });
});
