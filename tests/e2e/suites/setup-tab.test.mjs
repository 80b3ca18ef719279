// The Setup tab in headless Chromium against the host double: posting
// accounts, members and invites, roles, connections, the theme and the
// update check through a stand-in of the window's bridge.
import assert from "node:assert/strict";
import { after, afterEach, before, beforeEach, describe, it } from "node:test";
import demo from "../../desk-host/seeds/demo.mjs";
import { installBridge, launchChromium } from "../lib/browser.mjs";
import { startHost } from "../lib/desk-host.mjs";

let host;
let browser;
let context;
let page;
let bridgeCalls;
const errors = [];

before(async () => {
  host = await startHost({ seed: demo });
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  await host?.close();
});

async function open({ bridge } = {}) {
  context = await browser.newContext({
    viewport: { width: 1280, height: 900 },
  });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], {
    origin: host.url,
  });
  if (bridge)
    await installBridge(context, bridge, (cmd) => bridgeCalls.push(cmd));
  page = await context.newPage();
  page.on("pageerror", (err) => errors.push(String(err)));
  const login = await page.request.post(host.url + "/api/login", {
    data: { handle: "ed", password: "demo-desk" },
  });
  assert.equal(login.status(), 200);
  await page.goto(host.url + "/?from=splash");
  await page.locator(".topnav button", { hasText: "Setup" }).click();
  await page.locator(".main .tabs").waitFor();
}

beforeEach(() => {
  host.reset();
  errors.length = 0;
  bridgeCalls = [];
});
afterEach(async () => {
  await context?.close();
  assert.deepEqual(errors, []);
});

const section = (name) =>
  page.locator(".main .tabs button", { hasText: name }).click();
const card = (text) => page.locator(".card", { hasText: text });
const field = (scope, label) => scope.getByLabel(label, { exact: true });

describe("accounts and members", () => {
  it("adds a posting account and puts it in use", async () => {
    await open();
    assert.deepEqual(
      await page.locator(".main .tabs button").allTextContents(),
      ["accounts", "members", "connections", "app"],
    );
    const add = card("Add posting account");
    await field(add, "Name").fill("Night Wire");
    await field(add, "X handle").fill("NightWire");
    await add.getByRole("button", { name: "Add" }).click();
    const wire = card("@NightWire");
    await wire.waitFor();
    assert.equal(await field(add, "Name").inputValue(), "");
    await wire.getByRole("button", { name: "Use", exact: true }).click();
    await wire.getByRole("button", { name: "Using", exact: true }).waitFor();
    const wireId = host.state.accounts.find((a) => a.handle === "NightWire").id;
    assert.equal(host.state.workspace.active_account_id, wireId);
    // Two active accounts: the top bar offers a choice, on the new one.
    assert.equal(
      await page.locator(".account-chip select").inputValue(),
      wireId,
    );
  });

  it("creates a member, copies the invite and changes a role", async () => {
    await open();
    await section("members");
    const invite = card("Invite new member");
    await field(invite, "Handle").fill("bo");
    await field(invite, "Name").fill("Bo Lind");
    await invite.getByLabel("Role").selectOption("viewer");
    await invite.getByRole("button", { name: "Create & copy invite" }).click();
    await page
      .locator(".lede", {
        hasText: "Copied invite for @bo. Paste into iMessage.",
      })
      .waitFor();
    const bo = card("@bo");
    assert.equal(await bo.locator(".badge").textContent(), "viewer");
    const pasted = host.state.pasteboard.at(-1);
    const link = new URL(/talvern:\/\/join\?\S+/.exec(pasted)[0]);
    assert.equal(link.searchParams.get("handle"), "bo");
    assert.ok(
      host.state.invites.some(
        (i) => i.handle === "bo" && i.token === link.searchParams.get("invite"),
      ),
    );
    assert.equal(
      await page.evaluate(() => navigator.clipboard.readText()),
      pasted,
    );
    assert.equal(await field(invite, "Handle").inputValue(), "");

    await bo.getByLabel("Role").selectOption("operator");
    await page.waitForFunction(() =>
      [...document.querySelectorAll(".card")].some(
        (c) =>
          c.textContent.includes("@bo") &&
          c.querySelector(".badge")?.textContent === "operator",
      ),
    );
    assert.equal(
      host.state.users.find((u) => u.handle === "bo").role,
      "operator",
    );
    // The only app-admin is oneself: no role change, no delete.
    const ed = card("@ed · you");
    assert.equal(await ed.getByLabel("Role").isDisabled(), true);
    assert.equal(
      await ed.getByRole("button", { name: "Delete" }).isDisabled(),
      true,
    );
  });
});

describe("connections and app settings", () => {
  it("switches a connection off and on again", async () => {
    await open();
    await section("connections");
    const grabien = card("Grabien");
    assert.equal(await grabien.locator(".badge").textContent(), "connected");
    await grabien.getByRole("button", { name: "Off" }).click();
    await grabien.getByRole("button", { name: "On" }).waitFor();
    assert.equal(await grabien.locator(".badge").textContent(), "paused");
    await grabien.getByRole("button", { name: "On" }).click();
    await grabien.getByRole("button", { name: "Off" }).waitFor();
    assert.equal(
      host.state.connections.find((c) => c.id === "grabien").status,
      "connected",
    );
  });

  it("changes the theme and the page follows", async () => {
    await open();
    await section("app");
    assert.equal(
      await page.evaluate(() => document.documentElement.dataset.theme),
      "midnight",
    );
    await page.getByRole("button", { name: "paper", exact: true }).click();
    await page.waitForFunction(
      () => document.documentElement.dataset.theme === "paper",
    );
    assert.equal(
      await page
        .getByRole("button", { name: "paper", exact: true })
        .getAttribute("class"),
      "btn primary",
    );
  });

  it("checks for an update through the window's bridge", async () => {
    await open({
      bridge: {
        check_update: {
          current: "0.3.0",
          latest: "0.3.2",
          newer: true,
          notes: "Safer installs",
        },
      },
    });
    await section("app");
    await page.getByRole("button", { name: "Check for updates" }).click();
    await page
      .locator(".faint", { hasText: "Update 0.3.2 is ready — Safer installs." })
      .waitFor();
    assert.deepEqual(bridgeCalls, ["check_update"]);
  });

  it("says so when the page runs outside the application's window", async () => {
    await open();
    await section("app");
    await page.getByRole("button", { name: "Check for updates" }).click();
    await page
      .locator(".faint", { hasText: "Open the Mac app to check for updates." })
      .waitFor();
  });
});
