// The desk page, served by the host double, loads its bundle and stylesheet
// and mounts the desk web UI into #root.
import assert from "node:assert/strict";
import { it } from "node:test";
import { TOP, spawnHost } from "../lib/desk-host.mjs";
import { useDesk } from "../lib/desk.mjs";

const desk = useDesk();

it("loads its bundle and stylesheet from the host and mounts into #root", async () => {
  const page = await desk.browser.newPage();
  const loaded = [];
  const failed = [];
  page.on("response", (res) => loaded.push([new URL(res.url()).pathname, res.status()]));
  page.on("requestfailed", (req) => failed.push(req.url()));
  page.on("pageerror", (err) => failed.push(String(err)));
  await page.goto(desk.host.url + "/");
  await page.waitForFunction(() => document.getElementById("root")?.childElementCount > 0);
  const assets = loaded.filter(([path]) => path.startsWith("/assets/"));
  assert.deepEqual(
    assets.map(([path, status]) => [path.replace(/-[^.]+\./, "-*."), status]).sort(),
    [
      ["/assets/index-*.css", 200],
      ["/assets/index-*.js", 200],
    ],
  );
  const sheets = await page.evaluate(
    () => [...document.styleSheets].filter((s) => s.href?.includes("/assets/")).length,
  );
  assert.equal(sheets, 1);
  assert.deepEqual(
    failed.filter((f) => !/css2\?family=/.test(f)),
    [],
  );
  await page.close();
});

it("is served by the demo host on 127.0.0.1:7461", async () => {
  const demo = await spawnHost({
    script: `${TOP}/demo/src/host/server.mjs`,
    args: [],
    cwd: `${TOP}/demo`,
  });
  try {
    assert.equal(demo.url, "http://127.0.0.1:7461");
    const page = await desk.browser.newPage();
    await page.goto(`${demo.url}/?from=splash`);
    await page.waitForFunction(() => document.getElementById("root")?.childElementCount > 0);
    const session = await page.evaluate(async () => (await fetch("/api/session")).json());
    assert.equal(session.has_users, true);
    // No control interface: a page elsewhere cannot stop or reset the demo desk.
    for (const what of ["stop", "reset"]) {
      const res = await fetch(`${demo.url}/__control/${what}`, {
        method: "POST",
        headers: { "content-type": "text/plain" },
        body: "{}",
      });
      assert.equal(res.status, 405);
    }
    assert.equal((await fetch(`${demo.url}/api/session`)).status, 200);
    await page.close();
  } finally {
    await demo.stop();
  }
});
