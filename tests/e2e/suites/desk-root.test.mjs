// The roads a member walks through the desk page's root against the host
// double: the intro, creating a workspace, signing out and in, an invite,
// this Mac's member, the top bar's tabs, the theme and the offline state.
import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, it } from "node:test";
import demo from "../../desk-host/seeds/demo.mjs";
import { sentSince, until, useDesk } from "../lib/desk.mjs";

const desk = useDesk();
let context;
let page;
beforeEach(async () => {
  context = await desk.browser.newContext();
  page = await context.newPage();
});
afterEach(async () => {
  await context?.close();
});

// A fresh desk with the given seed (none: no members yet).
function freshDesk(seed) {
  desk.host.unseed();
  desk.host.reset();
  if (seed) desk.host.seed(seed);
}

const open = (query = "?from=splash") => page.goto(desk.host.url + "/" + query);
const heading = () => page.locator(".auth-card h1").textContent();
const bars = () => page.locator(".workspace > p.issue.bar").allTextContents();
const field = (caption) => page.getByLabel(caption, { exact: true });

async function topBar() {
  const bar = page.locator("header.topbar");
  await bar.waitFor();
  return {
    tabs: await bar.locator("nav.topnav button").allTextContents(),
    current: await bar.locator("nav.topnav button.on").allTextContents(),
    account: (await bar.locator(".account-chip").textContent()).trim(),
    user: await bar.locator(".user-chip").textContent(),
    signOut: await bar.getByRole("button", { name: "Sign out" }).count(),
  };
}

async function signIn(handle, password) {
  await field("Handle").fill(handle);
  await field("Password").fill(password);
  await page.getByRole("button", { name: "Sign in", exact: true }).click();
  await page.locator("header.topbar nav.topnav").waitFor();
}

describe("first visit", () => {
  it("plays the intro, then creates the workspace and shows the desk", async () => {
    freshDesk();
    await open("");
    const splash = page.locator(".splash");
    await splash.waitFor();
    assert.equal(await page.locator(".splash-mark b").textContent(), "TALVERN");
    await page.getByRole("button", { name: "Continue" }).waitFor();
    await splash.waitFor({ state: "detached" });

    assert.equal(await heading(), "Create your desk");
    assert.equal(await field("Invite code").count(), 0);
    await field("Your name").fill("Ann Reyes");
    await field("Handle").fill("ann");
    await field("Password").fill("night-desk-1");
    await field("Workspace").fill("Night desk");
    await field("Posting handle").fill("NightDesk");
    await page.getByRole("button", { name: "Create workspace" }).click();

    assert.deepEqual(await topBar(), {
      tabs: ["Desk", "Monitors", "Ops", "Setup"],
      current: ["Desk"],
      account: "@NightDesk",
      user: "Grok off",
      signOut: 1,
    });
    assert.equal(await page.locator(".topbar .mark img").getAttribute("alt"), "TALVERN");
    assert.deepEqual(await bars(), []);
    const [signup] = desk.host.callsOf("signup");
    assert.deepEqual(JSON.parse(signup.body), {
      handle: "ann",
      password: "night-desk-1",
      display: "Ann Reyes",
      workspace_name: "Night desk",
      account_handle: "NightDesk",
      account_name: "NightDesk",
      gate: "",
    });
    assert.equal(desk.host.state.users[0].role, "app-admin");
  });

  it("creates the workspace with the gate code from the address, after a refusal", async () => {
    freshDesk({ workspace: { gate_code: "G-42" } });
    await open("?from=splash&gate=G-41");
    assert.equal(await heading(), "Create your desk");
    assert.equal(await field("Invite code").inputValue(), "G-41");
    await field("Handle").fill("ed");
    await field("Password").fill("studio-pass");
    await page.getByRole("button", { name: "Create workspace" }).click();
    await page.locator(".auth-card p.issue").filter({ hasText: "wrong gate code" }).waitFor();
    assert.equal(await field("Handle").inputValue(), "ed");

    await field("Invite code").fill("G-42");
    await page.getByRole("button", { name: "Create workspace" }).click();
    assert.equal((await topBar()).account, "@account");
  });
});

describe("signed-in members", () => {
  it("signs out to the sign-in screen and back in without the sign-out's refusal", async () => {
    freshDesk(demo);
    await open();
    assert.equal(await heading(), "Sign in");
    await signIn("ed", "demo-desk");
    await page.getByRole("button", { name: "Setup" }).click();
    await page.getByRole("button", { name: "Sign out" }).click();
    await page.locator(".auth-card").waitFor();
    assert.equal(await heading(), "Sign in");
    assert.equal(await page.locator(".auth-card p.issue").count(), 0);

    await signIn("ed", "demo-desk");
    assert.deepEqual(await bars(), []);
    // The tab survives signing out and in.
    assert.deepEqual((await topBar()).current, ["Setup"]);
  });

  it("claims an invite from the address and enters the desk", async () => {
    freshDesk(demo);
    await open("?from=splash&handle=ann&invite=demo-invite");
    assert.equal(await heading(), "Set your password");
    assert.equal(await field("Handle").inputValue(), "ann");
    assert.equal(await field("Password").getAttribute("autocomplete"), "new-password");
    await field("Password").fill("ann-pass-99");
    await page.getByRole("button", { name: "Save password and enter" }).click();
    await page.locator("header.topbar").waitFor();
    const [claim] = desk.host.callsOf("claimInvite");
    assert.deepEqual(JSON.parse(claim.body), {
      handle: "ann",
      token: "demo-invite",
      password: "ann-pass-99",
    });
    assert.equal(desk.host.state.invites.length, 0);
  });

  it("signs in as this Mac's member with one click", async () => {
    freshDesk(demo);
    await open();
    await page.getByRole("button", { name: "This Mac · Ed Marlow" }).click();
    await page.locator("header.topbar").waitFor();
    const [loopback] = desk.host.callsOf("loopback");
    assert.equal(loopback.body, null);
  });

  it("switches tabs and sends a presence beat with each new tab", async () => {
    freshDesk(demo);
    await open();
    await signIn("ed", "demo-desk");
    for (const [label, id] of [
      ["Monitors", "monitors"],
      ["Ops", "ops"],
      ["Setup", "setup"],
      ["Desk", "desk"],
    ]) {
      await page.getByRole("button", { name: label, exact: true }).click();
      assert.deepEqual((await topBar()).current, [label]);
      // The beat also names the attached clip, when the desk has one.
      await until(() => JSON.parse(desk.host.callsOf("presence").at(-1)?.body ?? "{}").tab === id);
    }
  });
});

describe("what the page shows of the host", () => {
  it("skips the intro when opened from the splash page", async () => {
    freshDesk(demo);
    await open("?from=splash");
    await page.locator(".auth-card").waitFor();
    assert.equal(await page.locator(".splash").count(), 0);
  });

  for (const [theme, worn] of [
    ["paper", "paper"],
    ["studio", "studio"],
    ["", "midnight"],
  ]) {
    it(`wears the bootstrap's theme ${JSON.stringify(theme)} as ${worn}`, async () => {
      freshDesk({ ...demo, workspace: { ...demo.workspace, theme } });
      await open();
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), undefined);
      await signIn("ed", "demo-desk");
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), worn);
    });
  }

  it("shows the desk offline when the host stops answering", async () => {
    freshDesk(demo);
    await open();
    await signIn("ed", "demo-desk");
    assert.deepEqual(await bars(), []);
    desk.host.fail("presence", { status: 0 });
    await page.getByRole("button", { name: "Ops" }).click();
    await page.getByText("Desk offline — the studio host is not reachable.").waitFor();
    desk.host.clearFaults();
    await page.getByRole("button", { name: "Desk" }).click();
    await page
      .getByText("Desk offline — the studio host is not reachable.")
      .waitFor({ state: "detached" });
  });

  it("stays on the loading screen when the host is down at start", async () => {
    freshDesk(demo);
    desk.host.fail("session", { status: 0 });
    await open("");
    await page.locator(".splash").waitFor({ state: "detached" });
    const texts = await page.locator(".main p.issue").allTextContents();
    assert.equal(texts.length, 2);
    assert.match(texts[0], /^Desk is offline\. This Mac’s host is down or unreachable\./);
    assert.equal(texts[1], "Failed to fetch");
  });

  it("names a newer version on the update feed", async () => {
    freshDesk({ ...demo, update: { version: "0.3.1", notes: "Faster trims" } });
    await open();
    await signIn("ed", "demo-desk");
    await page
      .getByText(
        "This app is 0.3.0. 0.3.1 is on the update feed — Faster trims. Setup → App → Check for updates.",
      )
      .waitFor();
  });
});

// The controls of the sign-in screen and the top bar that the tests above do
// not check by their requests: a row presses one and checks what it sent
// (polls, reloads and presence beats left out) and what the page shows after.
const CONTROLS = [
  {
    name: "Sign in",
    signedIn: false,
    press: () => signIn("ed", "demo-desk"),
    sends: () => [["POST", "/api/login", { handle: "ed", password: "demo-desk" }]],
    shows: async () => {
      const bar = await topBar();
      assert.deepEqual([bar.current, bar.signOut], [["Desk"], 1]);
    },
  },
  {
    name: "the posting account picker",
    before: async () => {
      const night = desk.host.state.accounts.find((a) => a.handle === "DemoNight");
      night.status = "active";
    },
    press: async () => {
      const night = desk.host.state.accounts.find((a) => a.handle === "DemoNight");
      await page.locator(".account-chip select").selectOption(String(night.id));
    },
    sends: () => [
      [
        "POST",
        "/api/accounts/select",
        { id: desk.host.state.accounts.find((a) => a.handle === "DemoNight").id },
      ],
    ],
    shows: async () => {
      const night = desk.host.state.accounts.find((a) => a.handle === "DemoNight");
      await page.waitForFunction(
        (id) => document.querySelector(".account-chip select")?.value === id,
        String(night.id),
      );
    },
  },
  {
    name: "Sign out",
    press: () => page.getByRole("button", { name: "Sign out" }).click(),
    sends: () => [["POST", "/api/logout", {}]],
    shows: async () => {
      await page.locator(".auth-card").waitFor();
      assert.equal(await heading(), "Sign in");
    },
  },
];

describe("controls of the frame", () => {
  for (const row of CONTROLS) {
    it(row.name, async () => {
      freshDesk(demo);
      await row.before?.();
      await open();
      if (row.signedIn !== false) await signIn("ed", "demo-desk");
      else await page.locator(".auth-card").waitFor();
      const mark = desk.host.calls.length;
      await row.press();
      await row.shows();
      assert.deepEqual(sentSince(desk.host, mark), row.sends());
    });
  }
});
