// What the draft suites do to the draft box and read of the host's drafts.
// `page()` gives the suite's current page: each test opens its own.
import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import demo from "../../desk-host/seeds/demo.mjs";
import { until } from "./wait.mjs";

const CLIP_FILE = fileURLToPath(
  new URL("../../desk-host/media/council-upload.mp4", import.meta.url),
);
export const CHECKED = "Crews are are at teh harbour";

// The demo desk with every posting account usable, no invites and the
// agent's connection made, so that every draft action can run.
export const DRAFT_SEED = {
  ...demo,
  accounts: demo.accounts.map((account) => ({ ...account, status: "active" })),
  invites: [],
  settings: { connections: { xai: "connected" } },
};

export function draftBox(desk, page) {
  const draft = () => page().locator(".draft-pane textarea.body");
  const button = (name) => page().getByRole("button", { name, exact: true });
  const clipOf = (path) =>
    desk.host.state.desk.clips.find((clip) => clip.path === path);
  const savedDraft = () => clipOf(desk.host.state.desk.selected).draft;
  // No action runs: the rail's tools are enabled again.
  const idle = () =>
    page().waitForFunction(
      () =>
        document.querySelectorAll(".rail-tools .btn:not(:disabled)").length ===
        2,
    );
  const boxShows = (text) =>
    until(async () => (await draft().inputValue()) === text, {
      what: async () =>
        `the box to show ${JSON.stringify(text)}, not ${JSON.stringify(await draft().inputValue())}`,
    });

  async function saved(text) {
    await draft().fill(text);
    await draft().blur();
    await until(() => savedDraft() === text, {
      what: `the host's draft ${JSON.stringify(text)}`,
    });
  }

  // Types at the end of the box, where the member's cursor would be.
  async function typeAtEnd(text) {
    await draft().focus();
    await page().keyboard.press("End");
    await page().keyboard.type(text);
  }

  async function grammarChecked() {
    await saved(CHECKED);
    await button("Grammar").click();
    await page().locator("pre.revised").waitFor();
    await idle();
  }

  async function upload() {
    const buffer = await readFile(CLIP_FILE);
    await page()
      .locator('input[type="file"]')
      .setInputFiles({
        name: "council-upload.mp4",
        mimeType: "video/mp4",
        buffer,
      });
  }

  async function useNightAccount() {
    await button("Setup").click();
    await page()
      .locator(".card", { hasText: "@DemoNight" })
      .getByRole("button", { name: "Use", exact: true })
      .click();
  }

  return {
    draft,
    why: () => page().locator(".draft-pane [role=status]"),
    button,
    clipOf,
    savedDraft,
    idle,
    boxShows,
    saved,
    typeAtEnd,
    grammarChecked,
    upload,
    useNightAccount,
  };
}
