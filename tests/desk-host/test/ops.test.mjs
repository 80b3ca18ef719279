// The Monitors and Ops operations of the host double.
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, beforeEach, describe, it } from "node:test";
import demo from "../seeds/demo.mjs";
import { startDeskHost } from "../server.mjs";

const dist = mkdtempSync(join(tmpdir(), "desk-host-ops-"));
writeFileSync(join(dist, "index.html"), "<!doctype html><div id=root></div>");

let host;
const cookieOf = (res) => res.headers.get("set-cookie")?.split(";")[0] ?? "";

function call(method, path, { cookie = "", body } = {}) {
  return fetch(host.url + path, {
    method,
    headers: { "content-type": "application/json", cookie },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}

async function signIn(handle) {
  const res = await call("POST", "/api/login", {
    body: { handle, password: "demo-desk" },
  });
  assert.equal(res.status, 200, await res.clone().text());
  return cookieOf(res);
}

before(async () => {
  const seed = {
    ...demo,
    users: [
      ...demo.users,
      {
        handle: "vic",
        display: "Vic Viewer",
        role: "viewer",
        password: "demo-desk",
      },
    ],
  };
  host = await startDeskHost({ port: 0, dist, seed });
});
after(() => host.close());
beforeEach(() => host.reset());

describe("monitors", () => {
  it("lists one normal monitor, one being set up and one hidden, also in the bootstrap", async () => {
    const cookie = await signIn("ed");
    const { monitors } = await (
      await call("GET", "/api/monitors", { cookie })
    ).json();
    assert.deepEqual(
      monitors.map((m) => [m.id, m.phase]),
      [
        ["grabien-watch", "live"],
        ["x-resume", "setup"],
        ["cache-sweep", "hidden"],
      ],
    );
    const boot = await (await call("GET", "/api/bootstrap", { cookie })).json();
    assert.deepEqual(boot.monitors, monitors);
  });

  it("runs, switches off and on", async () => {
    const cookie = await signIn("ed");
    const act = (action) =>
      call("POST", "/api/monitors/grabien-watch", { cookie, body: { action } });
    assert.equal((await act("stop")).status, 200);
    let [m] = (await (await call("GET", "/api/monitors", { cookie })).json())
      .monitors;
    assert.equal(m.enabled, false);
    assert.equal((await act("start")).status, 200);
    const ticked = Date.now();
    assert.equal((await act("tick")).status, 200);
    [m] = (
      await (await call("GET", "/api/monitors", { cookie })).json()
    ).monitors;
    assert.equal(m.enabled, true);
    assert.equal(m.last_result.clips, 4);
    const ran = Date.parse(m.last_run);
    assert.ok(ran >= ticked && ran <= Date.now(), m.last_run);
  });

  it("refuses what a monitor or member cannot do", async () => {
    const cookie = await signIn("ed");
    const cases = [
      ["x-resume", "tick", 409, "X resume is being set up"],
      ["cache-sweep", "tick", 404, "unknown monitor"],
      ["nope", "tick", 404, "unknown monitor"],
      ["grabien-watch", "explode", 400, "unknown action"],
    ];
    for (const [id, action, status, error] of cases) {
      const res = await call("POST", `/api/monitors/${id}`, {
        cookie,
        body: { action },
      });
      assert.equal(res.status, status, id);
      assert.deepEqual(await res.json(), { error });
    }
    const viewer = await signIn("vic");
    const res = await call("POST", "/api/monitors/grabien-watch", {
      cookie: viewer,
      body: { action: "tick" },
    });
    assert.equal(res.status, 403);
  });
});

describe("ops", () => {
  it("answers the ops document with the folder ids and the probe ids", async () => {
    const cookie = await signIn("ed");
    const doc = await (await call("GET", "/api/ops", { cookie })).json();
    assert.equal(doc.host.pid, process.pid);
    assert.equal(doc.host.bind, `127.0.0.1:${host.port}`);
    assert.equal(typeof doc.host.uptime_s, "number");
    assert.deepEqual(doc.shells, [
      "ffmpeg-version",
      "node-version",
      "disk-var",
      "stt-cache",
      "host-pid",
    ]);
    assert.ok(doc.folders.includes("logs"));
    assert.equal(typeof doc.library.clips, "number");
  });

  it("runs only the fixed probes", async () => {
    const cookie = await signIn("ed");
    const ok = await call("POST", "/api/ops/shell", {
      cookie,
      body: { id: "node-version" },
    });
    assert.deepEqual(await ok.json(), {
      stdout: `${process.version}\n`,
      stderr: "",
    });
    for (const id of ["rm -rf /", "toString", "__proto__", 7]) {
      const res = await call("POST", "/api/ops/shell", {
        cookie,
        body: { id },
      });
      assert.equal(res.status, 400, String(id));
      assert.deepEqual(await res.json(), { error: "unknown probe" });
    }
  });

  it("gives the last n log lines", async () => {
    const cookie = await signIn("ed");
    await call("POST", "/api/ops/shell", { cookie, body: { id: "host-pid" } });
    const { logs } = await (
      await call("GET", "/api/ops/logs?n=2", { cookie })
    ).json();
    assert.equal(logs.length, 2);
    assert.equal(logs[1].msg, "probe host-pid");
    assert.match(logs[1].t, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d/);
  });

  it("keeps Ops from members without the capability", async () => {
    const viewer = await signIn("vic");
    for (const [method, path] of [
      ["GET", "/api/ops"],
      ["GET", "/api/ops/logs"],
      ["GET", "/api/sessions"],
      ["POST", "/api/ops/shell"],
    ]) {
      const res = await call(method, path, {
        cookie: viewer,
        body: method === "POST" ? { id: "host-pid" } : undefined,
      });
      assert.equal(res.status, 403, path);
    }
  });
});

describe("sessions", () => {
  it("lists sign-ins without their cookies and revokes one, then the others", async () => {
    const mine = await signIn("ed");
    const second = await signIn("ed");
    const third = await signIn("ed");
    const { sessions } = await (
      await call("GET", "/api/sessions", { cookie: mine })
    ).json();
    assert.equal(sessions.length, 3);
    assert.equal(sessions.filter((s) => s.current).length, 1);
    assert.equal(sessions[0].ip, "");
    for (const c of [mine, second, third]) {
      assert.ok(
        !sessions.some((s) => c.endsWith(`=${s.id}`)),
        "a cookie leaked as an id",
      );
    }
    const other = sessions.find((s) => !s.current);
    assert.equal(
      (
        await call("POST", "/api/sessions/revoke", {
          cookie: mine,
          body: { id: other.id },
        })
      ).status,
      200,
    );
    assert.equal(
      (
        await call("POST", "/api/sessions/revoke", {
          cookie: mine,
          body: { id: other.id },
        })
      ).status,
      404,
    );
    const res = await call("POST", "/api/sessions/revoke-others", {
      cookie: mine,
      body: {},
    });
    assert.deepEqual(await res.json(), { ok: true, revoked: 1 });
    assert.equal(
      (await call("GET", "/api/bootstrap", { cookie: second })).status,
      401,
    );
    assert.equal(
      (await call("GET", "/api/bootstrap", { cookie: third })).status,
      401,
    );
    assert.equal(
      (await call("GET", "/api/bootstrap", { cookie: mine })).status,
      200,
    );
  });
});
