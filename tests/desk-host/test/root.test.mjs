// The double's account switch and update feed, as the desk page's root uses them.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import demo from "../seeds/demo.mjs";
import { startDeskHost } from "../server.mjs";

let host;
let cookie = "";
const call = (method, path, body) =>
  fetch(host.url + path, {
    method,
    headers: { "content-type": "application/json", cookie },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
const bootstrap = async () => (await call("GET", "/api/bootstrap")).json();

before(async () => {
  host = await startDeskHost({ port: 0, seed: demo });
});
after(() => host.close());
beforeEach(async () => {
  host.reset();
  cookie = "";
  const res = await call("POST", "/api/login", {
    handle: "ed",
    password: "demo-desk",
  });
  cookie = res.headers.get("set-cookie").split(";")[0];
});

describe("posting-account switch", () => {
  it("makes an active account current and refuses others", async () => {
    const { accounts } = await bootstrap();
    host.state.accounts.push({
      id: "acct_late",
      handle: "Late",
      name: "Late",
      status: "active",
    });
    assert.equal((await call("POST", "/api/accounts/select", { id: "acct_late" })).status, 200);
    const boot = await bootstrap();
    assert.deepEqual(
      [boot.workspace.active_account_id, boot.account.handle],
      ["acct_late", "Late"],
    );
    const inactive = accounts.find((a) => a.status === "inactive");
    const refused = await call("POST", "/api/accounts/select", {
      id: inactive.id,
    });
    assert.deepEqual(
      [refused.status, await refused.json()],
      [409, { error: "that posting account is not active" }],
    );
    assert.equal((await call("POST", "/api/accounts/select", { id: "nope" })).status, 404);
  });

  it("needs a sign-in", async () => {
    cookie = "";
    assert.equal((await call("POST", "/api/accounts/select", { id: "x" })).status, 401);
  });
});

describe("update feed", () => {
  it("answers the seeded version and notes, or the feed's failure", async () => {
    assert.deepEqual(await (await call("GET", "/api/update/latest")).json(), {
      version: "0.3.0",
      notes: "",
    });
    host.state.update = { version: "0.3.1", notes: "Faster trims" };
    assert.deepEqual(await (await call("GET", "/api/update/latest")).json(), {
      version: "0.3.1",
      notes: "Faster trims",
    });
    host.state.update = null;
    const res = await call("GET", "/api/update/latest");
    assert.deepEqual(
      [res.status, await res.json()],
      [502, { error: "could not reach update feed" }],
    );
  });
});
