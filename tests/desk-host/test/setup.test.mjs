// The double's accounts, members, invites, connections and settings: the
// role rules the host enforces, one-time invites, and secrets that never
// come back.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import demo from "../seeds/demo.mjs";
import { startDeskHost } from "../server.mjs";

let host;
const jars = {};
function as(who) {
  return async (method, path, body) => {
    const res = await fetch(host.url + path, {
      method,
      headers: { "content-type": "application/json", cookie: jars[who] ?? "" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    return { status: res.status, body: text ? JSON.parse(text) : {}, text };
  };
}
async function login(who, handle, password) {
  const res = await fetch(host.url + "/api/login", {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ handle, password }),
  });
  assert.equal(res.status, 200);
  jars[who] = res.headers.get("set-cookie").split(";")[0];
}

const ed = as("ed");
const ann = as("ann");

before(async () => {
  host = await startDeskHost({
    port: 0,
    seed: {
      ...demo,
      users: [
        ...demo.users,
        {
          handle: "olu",
          display: "Olu",
          role: "operator",
          password: "op-pass",
        },
      ],
    },
  });
});
after(() => host.close());
beforeEach(async () => {
  host.reset();
  await login("ed", "ed", "demo-desk");
  await login("olu", "olu", "op-pass");
});

const userId = (handle) => host.state.users.find((u) => u.handle === handle).id;

describe("role rules", () => {
  for (const [method, path, body] of [
    ["POST", "/api/users", { handle: "zed", role: "viewer" }],
    ["POST", "/api/backup", {}],
    ["POST", "/api/settings/cloud", { TALVERN_GATE_CODE: "x" }],
    ["POST", "/api/desk/share", { lan: true }],
    ["POST", "/api/workspace", { name: "Taken over" }],
  ]) {
    it(`an operator may not ${method} ${path}`, async () => {
      const res = await as("olu")(method, path, body);
      assert.equal(res.status, 403, res.text);
    });
  }

  it("lets an operator manage accounts and connections and any member pick a theme", async () => {
    const olu = as("olu");
    assert.equal(
      (
        await olu("POST", "/api/accounts", {
          name: "Late",
          handle: "@LateDesk",
        })
      ).status,
      200,
    );
    assert.equal(
      (await olu("POST", "/api/connections/x", { action: "connect" })).status,
      200,
    );
    assert.equal(
      (await olu("POST", "/api/workspace", { theme: "paper" })).status,
      200,
    );
    assert.equal(
      (await olu("POST", "/api/workspace", { theme: "neon" })).status,
      400,
    );
    const boot = (await olu("GET", "/api/bootstrap")).body;
    assert.equal(boot.theme, "paper");
    assert.ok(
      boot.accounts.some(
        (a) => a.handle === "LateDesk" && a.status === "active",
      ),
    );
  });

  it("keeps the last app-admin and refuses deleting oneself", async () => {
    const edId = userId("ed");
    const demote = await ed("POST", `/api/users/${edId}/role`, {
      role: "editor",
    });
    assert.deepEqual(
      [demote.status, demote.body.error],
      [409, "the desk needs an app-admin"],
    );
    const self = await ed("POST", `/api/users/${edId}/delete`);
    assert.deepEqual(
      [self.status, self.body.error],
      [409, "you cannot delete yourself"],
    );
    // With a second app-admin the first may step down.
    assert.equal(
      (
        await ed("POST", `/api/users/${userId("olu")}/role`, {
          role: "app-admin",
        })
      ).status,
      200,
    );
    assert.equal(
      (await ed("POST", `/api/users/${edId}/role`, { role: "editor" })).status,
      200,
    );
  });

  it("keeps the desk's last posting account", async () => {
    const [first, second] = host.state.accounts;
    assert.equal(
      (await ed("POST", `/api/accounts/${second.id}/delete`)).status,
      200,
    );
    const last = await ed("POST", `/api/accounts/${first.id}/delete`);
    assert.equal(last.status, 409);
  });
});

describe("invites", () => {
  it("creates a member whose one-time link signs in once", async () => {
    const created = await ed("POST", "/api/users", {
      handle: "bo",
      display: "Bo",
      role: "viewer",
    });
    assert.equal(created.status, 200);
    assert.equal(
      (await ed("POST", "/api/users", { handle: "cy", role: "app-admin" }))
        .status,
      400,
    );
    const pack = await ed("POST", "/api/invite", {
      user_id: created.body.user.id,
    });
    assert.equal(pack.body.handle, "bo");
    const link = new URL(/talvern:\/\/join\?\S+/.exec(pack.body.text)[0]);
    assert.equal(link.searchParams.get("desk"), host.url);
    assert.equal(link.searchParams.get("handle"), "bo");
    const token = link.searchParams.get("invite");
    // A second copy gives the same link until it is used.
    assert.match(
      (await ed("POST", "/api/invite", { user_id: created.body.user.id })).body
        .text,
      new RegExp(token),
    );
    const claim = (password) =>
      as("bo")("POST", "/api/invite/claim", { handle: "bo", token, password });
    assert.equal((await claim("bo-pass")).status, 200);
    assert.equal((await claim("again")).status, 403);
  });

  it("gives a new link on reset and ends the old sign-in", async () => {
    assert.equal(
      (
        await ed("POST", "/api/password", {
          user_id: userId("ann"),
          password: "ann-pass",
        })
      ).status,
      200,
    );
    await login("ann", "ann", "ann-pass");
    assert.equal((await ann("GET", "/api/bootstrap")).status, 200);
    const first = await ed("POST", "/api/invite", { user_id: userId("ann") });
    const reset = await ed("POST", "/api/invite", {
      user_id: userId("ann"),
      reset: true,
    });
    assert.notEqual(first.body.text, reset.body.text);
    assert.equal(
      host.state.invites.filter((i) => i.handle === "ann").length,
      1,
    );
    assert.equal((await ann("GET", "/api/bootstrap")).status, 401);
  });

  it("copies a join link without a member", async () => {
    const pack = await ed("POST", "/api/invite", {});
    assert.equal(pack.body.handle, undefined);
    assert.match(pack.body.text, /talvern:\/\/join\?desk=/);
  });
});

describe("connections and settings", () => {
  const SECRET = "postgresql://desk:hunter2-secret@db.internal/desk";

  it("never sends a stored secret back", async () => {
    const saved = await ed("POST", "/api/settings/cloud", {
      DATABASE_URL: SECRET,
      R2_ACCOUNT_ID: "acct-77",
      R2_ACCESS_KEY_ID: "AKID-77",
      R2_SECRET_ACCESS_KEY: "r2-secret-77",
      R2_BUCKET: "talvern-media",
      TALVERN_GATE_CODE: "gate-secret-77",
    });
    assert.deepEqual(saved.body.tests, {
      neon: { ok: true, error: "" },
      r2: { ok: true, error: "" },
    });
    const answers = [
      saved.text,
      (await ed("GET", "/api/settings/cloud")).text,
      (await ed("GET", "/api/bootstrap")).text,
      (await ed("POST", "/api/invite", {})).text,
      (await ed("POST", "/api/backup")).text,
      (await ed("GET", "/api/desk")).text,
      (
        await ed("POST", "/api/settings/cloud", {
          DATABASE_URL: "mysql://hunter2-secret",
        })
      ).text,
    ];
    for (const text of answers) {
      for (const secret of [
        "hunter2-secret",
        "r2-secret-77",
        "gate-secret-77",
        "AKID-77",
      ]) {
        assert.ok(!text.includes(secret), `${secret} in ${text}`);
      }
    }
    const boot = (await ed("GET", "/api/bootstrap")).body;
    assert.deepEqual(
      boot.connections
        .filter((c) => ["neon", "r2"].includes(c.id))
        .map((c) => c.status),
      ["error", "connected"],
    );
  });

  it("tests what a full form holds and keeps the gate unless it is sent alone", async () => {
    await ed("POST", "/api/settings/cloud", { TALVERN_GATE_CODE: "G-1" });
    const partial = await ed("POST", "/api/settings/cloud", {
      DATABASE_URL: "",
      R2_ACCOUNT_ID: "a",
      TALVERN_GATE_CODE: "",
    });
    assert.equal(partial.body.tests.neon.ok, false);
    assert.match(partial.body.tests.r2.error, /R2_ACCESS_KEY_ID/);
    assert.equal(host.state.workspace.gate_code, "G-1");
    await ed("POST", "/api/settings/cloud", { TALVERN_GATE_CODE: "" });
    assert.equal(host.state.workspace.gate_code, "");
  });

  it("connects, pauses, adds and deletes custom connections, and opens the composing gate with xAI", async () => {
    let boot = (await ed("GET", "/api/bootstrap")).body;
    assert.equal(boot.gates.propose, "needs xAI connection");
    assert.equal(
      (await ed("POST", "/api/connections/neon", { action: "connect" })).status,
      409,
    );
    await ed("POST", "/api/connections/xai", { action: "connect" });
    await ed("POST", "/api/connections", {
      label: "Wire",
      kind: "web",
      path: "",
      url: "https://wire.example",
      notes: "",
    });
    boot = (await ed("GET", "/api/bootstrap")).body;
    assert.equal(boot.gates.propose, "open");
    const wire = boot.connections.find((c) => c.label === "Wire");
    assert.deepEqual(
      [wire.custom, wire.status, wire.detail],
      [true, "paused", "https://wire.example"],
    );
    assert.equal(
      (await ed("POST", "/api/connections/grabien/delete")).status,
      409,
    );
    assert.equal(
      (await ed("POST", `/api/connections/${wire.id}/delete`)).status,
      200,
    );
  });

  it("shares the desk on the network and at a public address", async () => {
    const on = await ed("POST", "/api/desk/share", { lan: true });
    assert.deepEqual(
      [on.body.desk.lan, on.body.desk.lan_urls.length],
      [true, 1],
    );
    assert.equal(
      (
        await ed("POST", "/api/desk/share", {
          public_desk_url: "http://plain.example",
        })
      ).status,
      400,
    );
    const pub = await ed("POST", "/api/desk/share", {
      public_desk_url: "https://desk.example.ts.net/",
    });
    assert.equal(pub.body.desk.public_desk_url, "https://desk.example.ts.net");
    const backup = (await ed("POST", "/api/backup")).body.backup;
    assert.ok(backup.bytes > 0 && typeof backup.id === "string");
  });
});
