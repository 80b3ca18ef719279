// The three themes: screenshots of the desk, setup and ops screens at
// 1440×900 (saved under artifacts/themes/), and computed colours per theme.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { before, beforeEach, describe, it } from "node:test";
import demo from "../../desk-host/seeds/demo.mjs";
import { TOP } from "../lib/desk-host.mjs";
import { openDesk, useDesk } from "../lib/desk.mjs";

const SHOTS = join(TOP, "artifacts", "themes");

// The colours each theme gives, as the browser computes them.
const THEMES = {
  midnight: {
    bg: "rgb(13, 15, 18)",
    fg: "rgb(196, 190, 180)",
    muted: "rgb(184, 169, 144)",
    faint: "rgb(92, 92, 88)",
    accent: "rgb(178, 34, 52)",
    ok: "rgb(93, 207, 138)",
  },
  paper: {
    bg: "rgb(232, 228, 220)",
    fg: "rgb(13, 15, 18)",
    muted: "rgb(26, 35, 50)",
    faint: "rgb(92, 92, 88)",
    accent: "rgb(178, 34, 52)",
    ok: "rgb(47, 138, 82)",
  },
  studio: {
    bg: "rgb(0, 0, 0)",
    fg: "rgb(255, 255, 255)",
    muted: "rgb(189, 189, 189)",
    faint: "rgb(122, 122, 122)",
    accent: "rgb(125, 255, 179)",
    ok: "rgb(125, 255, 179)",
  },
};

const desk = useDesk({ seed: demo });
before(() => mkdirSync(SHOTS, { recursive: true }));
beforeEach(() => desk.host.reset());

async function openTheme(theme, contextOptions = {}) {
  if (theme !== undefined) desk.host.state.workspace.theme = theme;
  const { context, page } = await openDesk(desk, {
    viewport: { width: 1440, height: 900 },
    ...contextOptions,
  });
  await page.locator(".topbar .topnav").waitFor();
  return { context, page };
}

async function openOps(page) {
  await page.locator(".topnav button", { hasText: "Ops" }).click();
  await page.waitForFunction(
    (pid) => document.querySelector(".stat")?.textContent === String(pid),
    process.pid,
  );
}

// The colours that the Ops screen shows, read from the elements that carry them.
function opsColours(page) {
  return page.evaluate(() => {
    const style = (sel) => getComputedStyle(document.querySelector(sel));
    return {
      theme: document.documentElement.getAttribute("data-theme"),
      bodyBg: style("body").backgroundColor,
      bodyFg: style("body").color,
      tabOn: style(".topnav button.on").color,
      tabOff: style(".topnav button:not(.on)").color,
      primaryBg: style(".btn.primary").backgroundColor,
      primaryFg: style(".btn.primary").color,
      badgeOk: style(".ops-head .badge.ok").color,
      faint: style(".ops-head .faint").color,
      cardBg: style(".card").backgroundColor,
      cardEdge: style(".card").borderTopColor,
      // The probe picker wears the box of the other fields.
      probe: [
        style(".ops-probe").backgroundColor,
        style(".ops-probe").color,
        style(".ops-probe").borderTopStyle,
        style(".ops-probe").borderTopWidth,
        style(".ops-probe").borderTopColor,
        style(".ops-probe").borderTopLeftRadius,
      ],
    };
  });
}

function expected(colours, theme) {
  return {
    theme,
    bodyBg: colours.bg,
    bodyFg: colours.fg,
    tabOn: colours.fg,
    tabOff: colours.muted,
    primaryBg: colours.accent,
    primaryFg: "rgb(26, 15, 12)",
    badgeOk: colours.ok,
    faint: colours.faint,
    cardBg: colours.bg,
    cardEdge: "rgb(0, 0, 0)",
    probe: [colours.bg, colours.fg, "solid", "1px", "rgb(0, 0, 0)", "0px"],
  };
}

describe("themes", () => {
  for (const [theme, colours] of Object.entries(THEMES)) {
    it(`${theme}: screenshots and computed colours`, async () => {
      const { context, page } = await openTheme(theme);
      await page.waitForFunction(
        (t) => document.documentElement.dataset.theme === t,
        theme,
      );
      const shot = (screen) =>
        page.screenshot({
          path: join(SHOTS, `${theme}-${screen}.png`),
          animations: "disabled",
        });
      await shot("desk");
      await page.locator(".topnav button", { hasText: "Setup" }).click();
      await shot("setup");
      await openOps(page);
      await shot("ops");
      assert.deepEqual(await opsColours(page), expected(colours, theme));
      await context.close();
    });
  }

  it("an unknown theme name wears midnight", async () => {
    const { context, page } = await openTheme("neon");
    await openOps(page);
    assert.deepEqual(await opsColours(page), expected(THEMES.midnight, "neon"));
    await context.close();
  });

  it("the sign-in screen before any bootstrap wears midnight", async () => {
    desk.host.state.workspace.theme = "paper";
    const context = await desk.browser.newContext({
      viewport: { width: 1440, height: 900 },
    });
    const page = await context.newPage();
    await page.goto(`${desk.host.url}/?from=splash`);
    await page.locator(".auth-card").waitFor();
    const seen = await page.evaluate(() => ({
      theme: document.documentElement.getAttribute("data-theme"),
      bg: getComputedStyle(document.body).backgroundColor,
      card: getComputedStyle(document.querySelector(".auth-card"))
        .borderTopColor,
    }));
    assert.deepEqual(seen, {
      theme: null,
      bg: THEMES.midnight.bg,
      card: "rgb(0, 0, 0)",
    });
    await page.screenshot({
      path: join(SHOTS, "signin.png"),
      animations: "disabled",
    });
    await context.close();
  });

  it("reduced motion stops the transitions and the rise, and nothing else", async () => {
    const { context, page } = await openTheme("studio", {
      reducedMotion: "reduce",
    });
    await openOps(page);
    const motion = await page.evaluate(() => {
      const style = (sel) => getComputedStyle(document.querySelector(sel));
      const probe = document.createElement("div");
      probe.className = "track-bar";
      probe.innerHTML = '<div class="indet"></div>';
      document.body.append(probe);
      const slide = getComputedStyle(probe.firstElementChild).animationDuration;
      probe.remove();
      return {
        token: style("html").getPropertyValue("--motion").trim(),
        btn: style(".btn").transitionDuration,
        rise: style(".rise").animationDuration,
        slide,
      };
    });
    // The build's minifier writes the token as 0s.
    assert.deepEqual(motion, {
      token: "0s",
      btn: "0s, 0s, 0s, 0s",
      rise: "0s",
      slide: "1.1s",
    });
    await context.close();
  });
});
