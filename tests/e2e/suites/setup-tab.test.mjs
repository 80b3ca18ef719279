// The Setup tab in headless Chromium against the host double: posting
// accounts, members and invites, roles, connections, the theme and the
// update check through a stand-in of the window's bridge.
import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, it } from "node:test";
import demo from "../../desk-host/seeds/demo.mjs";
import { openDesk, sentSince, until, useDesk } from "../lib/desk.mjs";

const desk = useDesk({ seed: demo });
let context;
let page;
let calls = [];
let errors = [];

async function open({ bridge } = {}) {
  ({ context, page, errors, calls } = await openDesk(desk, {
    bridge,
    permissions: ["clipboard-read", "clipboard-write"],
  }));
  await page.locator(".topnav button", { hasText: "Setup" }).click();
  await page.locator(".main .tabs").waitFor();
}

// The bridge commands called so far.
const bridgeCalls = () => calls.map(([cmd]) => cmd);

beforeEach(() => {
  desk.host.reset();
  errors.length = 0;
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
    const wireId = desk.host.state.accounts.find((a) => a.handle === "NightWire").id;
    assert.equal(desk.host.state.workspace.active_account_id, wireId);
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
    const pasted = desk.host.state.pasteboard.at(-1);
    const link = new URL(/talvern:\/\/join\?\S+/.exec(pasted)[0]);
    assert.equal(link.searchParams.get("handle"), "bo");
    assert.ok(
      desk.host.state.invites.some(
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
      desk.host.state.users.find((u) => u.handle === "bo").role,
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
      desk.host.state.connections.find((c) => c.id === "grabien").status,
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
    assert.deepEqual(bridgeCalls(), ["check_update"]);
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

// Every control of the tab, one table per section. A row presses one control
// (after `before`), then checks the requests the press sent (the page's own
// reloads, polls and presence beats left out) and what the view shows after.
async function pressRow(row) {
  await open({ bridge: row.bridge });
  await section(row.section);
  await row.before?.();
  const mark = desk.host.calls.length;
  await row.press();
  await row.shows();
  // What a row expects may name what the host handed out for the press.
  await until(() => sentSince(desk.host, mark).length >= row.sends().length, {
    what: () => `the requests of ${row.name}`,
  }).catch(() => {}); // the comparison below shows what was sent
  assert.deepEqual(sentSince(desk.host, mark), row.sends());
}

const idOf = (list, key, value) => desk.host.state[list].find((e) => e[key] === value).id;
const button = (scope, name) => scope.getByRole("button", { name, exact: true });
const shown = (text) => page.getByText(text, { exact: true }).first().waitFor();

const CONTROLS = {
  accounts: [
    {
      name: "Add with Name and X handle",
      press: async () => {
        const add = card("Add posting account");
        await field(add, "Name").fill("Night Wire");
        await field(add, "X handle").fill("NightWire");
        await button(add, "Add").click();
      },
      sends: () => [["POST", "/api/accounts", { name: "Night Wire", handle: "NightWire" }]],
      shows: async () => {
        await card("@NightWire").waitFor();
        assert.equal(await field(card("Add posting account"), "X handle").inputValue(), "");
      },
    },
    {
      name: "Activate on a paused account",
      press: () => button(card("@DemoNight"), "Activate").click(),
      sends: () => [
        [
          "POST",
          `/api/accounts/${idOf("accounts", "handle", "DemoNight")}/status`,
          { status: "active" },
        ],
      ],
      shows: () => button(card("@DemoNight"), "Pause").waitFor(),
    },
    {
      name: "Pause on an active account",
      press: () => button(card("@DemoDesk"), "Pause").click(),
      sends: () => [
        [
          "POST",
          `/api/accounts/${idOf("accounts", "handle", "DemoDesk")}/status`,
          { status: "inactive" },
        ],
      ],
      shows: () => button(card("@DemoDesk"), "Activate").waitFor(),
    },
    {
      name: "Use on another active account",
      before: async () => {
        await button(card("@DemoNight"), "Activate").click();
        await button(card("@DemoNight"), "Use").waitFor();
      },
      press: () => button(card("@DemoNight"), "Use").click(),
      sends: () => [
        ["POST", "/api/accounts/select", { id: idOf("accounts", "handle", "DemoNight") }],
      ],
      shows: () => button(card("@DemoNight"), "Using").waitFor(),
    },
    {
      name: "Delete with two accounts",
      press: () => button(card("@DemoNight"), "Delete").click(),
      sends: () => [["POST", `/api/accounts/${desk.host.state.deletedAccount}/delete`, {}]],
      before: async () => {
        desk.host.state.deletedAccount = idOf("accounts", "handle", "DemoNight");
      },
      shows: async () => {
        await card("@DemoNight").waitFor({ state: "detached" });
        // One account left: it cannot be deleted.
        assert.equal(await button(card("@DemoDesk"), "Delete").isDisabled(), true);
      },
    },
  ],
  members: [
    {
      name: "Role of another member",
      press: () => card("@ann").getByLabel("Role").selectOption("viewer"),
      sends: () => [["POST", `/api/users/${idOf("users", "handle", "ann")}/role`, { role: "viewer" }]],
      shows: async () => {
        await card("@ann").locator(".badge", { hasText: "viewer" }).waitFor();
      },
    },
    {
      name: "Set password",
      before: async () => {
        const ann = card("@ann");
        await field(ann, "New password").fill("   ");
        assert.equal(await button(ann, "Set password").isDisabled(), true);
        await field(ann, "New password").fill(" s3cret ");
      },
      press: () => button(card("@ann"), "Set password").click(),
      sends: () => [
        ["POST", "/api/password", { user_id: idOf("users", "handle", "ann"), password: " s3cret " }],
      ],
      shows: async () => {
        await page.waitForFunction(() =>
          [...document.querySelectorAll("input[type=password]")].every((i) => i.value !== " s3cret "),
        );
        assert.equal(await button(card("@ann"), "Set password").isDisabled(), true);
      },
    },
    {
      name: "Copy invite link",
      press: () => button(card("@ann"), "Copy invite link").click(),
      sends: () => [
        ["POST", "/api/invite", { user_id: idOf("users", "handle", "ann") }],
        ["POST", "/api/composer/clipboard", { body: desk.host.state.pasteboard.at(-1) }],
      ],
      shows: () => shown("Copied invite for @ann. Paste into iMessage."),
    },
    {
      name: "Reset sign-in link",
      press: () => button(card("@ann"), "Reset sign-in link").click(),
      sends: () => [
        ["POST", "/api/invite", { user_id: idOf("users", "handle", "ann"), reset: true }],
        ["POST", "/api/composer/clipboard", { body: desk.host.state.pasteboard.at(-1) }],
      ],
      shows: () => shown("Copied invite for @ann. Paste into iMessage."),
    },
    {
      name: "Delete another member",
      before: async () => {
        desk.host.state.deletedUser = idOf("users", "handle", "ann");
      },
      press: () => button(card("@ann"), "Delete").click(),
      sends: () => [["POST", `/api/users/${desk.host.state.deletedUser}/delete`, {}]],
      shows: () => card("@ann").waitFor({ state: "detached" }),
    },
    {
      name: "Create & copy invite with a password",
      before: async () => {
        const invite = card("Invite new member");
        await field(invite, "Handle").fill("cy");
        await field(invite, "Name").fill("Cy");
        await field(invite, "Password (optional — leave blank so they set it)").fill("pw 1");
        await invite.getByLabel("Role").selectOption("operator");
      },
      press: () => button(card("Invite new member"), "Create & copy invite").click(),
      sends: () => [
        ["POST", "/api/users", { handle: "cy", display: "Cy", role: "operator", password: "pw 1" }],
        ["POST", "/api/invite", { user_id: idOf("users", "handle", "cy") }],
        ["POST", "/api/composer/clipboard", { body: desk.host.state.pasteboard.at(-1) }],
      ],
      shows: async () => {
        await shown("Copied invite for @cy. Paste into iMessage.");
        assert.equal(await field(card("Invite new member"), "Name").inputValue(), "");
      },
    },
    {
      name: "Copy join link & code",
      press: () => button(card("Invite new member"), "Copy join link & code").click(),
      sends: () => [
        ["POST", "/api/invite", {}],
        ["POST", "/api/composer/clipboard", { body: desk.host.state.pasteboard.at(-1) }],
      ],
      shows: () => shown("Copied join link. Paste into iMessage."),
    },
  ],
  connections: [
    {
      name: "Off on a connected one",
      press: () => button(card("Grabien"), "Off").click(),
      sends: () => [["POST", "/api/connections/grabien", { action: "disconnect" }]],
      shows: () => button(card("Grabien"), "On").waitFor(),
    },
    {
      name: "On on a paused one",
      before: async () => {
        await button(card("Grabien"), "Off").click();
        await button(card("Grabien"), "On").waitFor();
      },
      press: () => button(card("Grabien"), "On").click(),
      sends: () => [["POST", "/api/connections/grabien", { action: "connect" }]],
      shows: () => button(card("Grabien"), "Off").waitFor(),
    },
    {
      name: "Add connection",
      before: async () => {
        const add = card("Add connection");
        await field(add, "Label").fill("Wire desk");
        await add.getByLabel("Kind").selectOption("web");
        await field(add, "URL").fill("https://wire.example");
        await field(add, "Notes").fill("night only");
      },
      press: () => button(card("Add connection"), "Add").click(),
      sends: () => [
        [
          "POST",
          "/api/connections",
          { label: "Wire desk", kind: "web", path: "", url: "https://wire.example", notes: "night only" },
        ],
      ],
      shows: async () => {
        await card("Wire desk").waitFor();
        assert.equal(await field(card("Add connection"), "Label").inputValue(), "");
      },
    },
    {
      name: "Delete on an added connection",
      before: async () => {
        const add = card("Add connection");
        await field(add, "Label").fill("Scratch");
        await button(add, "Add").click();
        await button(card("Scratch"), "Delete").waitFor();
        desk.host.state.deletedConnection = idOf("connections", "label", "Scratch");
      },
      press: () => button(card("Scratch"), "Delete").click(),
      sends: () => [["POST", `/api/connections/${desk.host.state.deletedConnection}/delete`, {}]],
      shows: () => card("Scratch").waitFor({ state: "detached" }),
    },
  ],
  app: [
    {
      name: "Save the workspace name",
      before: () => field(page.locator(".main"), "Name").fill("Night desk"),
      press: () => button(page.locator(".main"), "Save").first().click(),
      sends: () => [["POST", "/api/workspace", { name: "Night desk" }]],
      shows: async () => {
        assert.equal(desk.host.state.workspace.name, "Night desk");
        assert.equal(await field(page.locator(".main"), "Name").inputValue(), "Night desk");
      },
    },
    {
      name: "Theme studio",
      press: () => button(page.locator(".main"), "studio").click(),
      sends: () => [["POST", "/api/workspace", { theme: "studio" }]],
      shows: () =>
        page.waitForFunction(() => document.documentElement.dataset.theme === "studio"),
    },
    {
      name: "Share on this network",
      bridge: { host_restart: { up: true } },
      press: () => button(page.locator(".main"), "Share on this network").click(),
      sends: () => [["POST", "/api/desk/share", { lan: true }]],
      shows: async () => {
        await page.getByText(/^LAN on\. Desk: .*\. Restarted: yes\.$/).waitFor();
        await button(page.locator(".main"), "Stop sharing on this network").waitFor();
      },
    },
    {
      name: "Stop sharing on this network",
      bridge: { host_restart: { up: true } },
      before: async () => {
        await button(page.locator(".main"), "Share on this network").click();
        await button(page.locator(".main"), "Stop sharing on this network").waitFor();
      },
      press: () => button(page.locator(".main"), "Stop sharing on this network").click(),
      sends: () => [["POST", "/api/desk/share", { lan: false }]],
      shows: async () => {
        await shown("LAN off. Studio Mac only.");
        await button(page.locator(".main"), "Share on this network").waitFor();
      },
    },
    {
      name: "Save public URL",
      before: () =>
        field(page.locator(".main"), "Public desk URL (optional)").fill(
          "https://studio.quenlow-mesh.ts.net",
        ),
      press: () => button(page.locator(".main"), "Save public URL").click(),
      sends: () => [
        ["POST", "/api/desk/share", { public_desk_url: "https://studio.quenlow-mesh.ts.net" }],
      ],
      shows: () => page.getByText("Public desk: https://studio.quenlow-mesh.ts.net.").waitFor(),
    },
    {
      name: "Save the gate code",
      before: () => field(page.locator(".main"), "Gate code").fill("G-42"),
      press: () =>
        page
          .locator(".main")
          .getByRole("heading", { name: "Invite code" })
          .locator("xpath=following-sibling::button[1]")
          .click(),
      sends: () => [["POST", "/api/settings/cloud", { TALVERN_GATE_CODE: "G-42" }]],
      shows: async () => {
        await page.waitForFunction(
          () =>
            document.querySelector("input[autocomplete=off][type=password]")?.value === "",
        );
        assert.equal(await field(page.locator(".main"), "Gate code").inputValue(), "");
      },
    },
    {
      name: "Backup desk now",
      press: () => button(page.locator(".main"), "Backup desk now").click(),
      sends: () => [["POST", "/api/backup", {}]],
      shows: () => page.getByText(/^Backup /).first().waitFor(),
    },
    {
      name: "Check for updates",
      bridge: { check_update: { current: "0.3.0", latest: "0.3.0", newer: false, notes: "" } },
      press: () => button(page.locator(".main"), "Check for updates").click(),
      sends: () => [],
      shows: async () => {
        await page.locator(".main .faint", { hasText: /0\.3\.0/ }).last().waitFor();
        assert.deepEqual(bridgeCalls(), ["check_update"]);
      },
    },
    {
      name: "Install update",
      bridge: { install_update: { reject: "no update to install" } },
      press: () => button(page.locator(".main"), "Install update").click(),
      sends: () => [],
      shows: async () => {
        await page.getByText("no update to install").first().waitFor();
        assert.deepEqual(bridgeCalls(), ["install_update"]);
      },
    },
  ],
};

describe("every control", () => {
  for (const [name, rows] of Object.entries(CONTROLS)) {
    describe(name, () => {
      for (const row of rows) {
        it(row.name, () => pressRow({ section: name, ...row }));
      }
    });
  }
});
