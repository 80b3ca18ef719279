// @vitest-environment node
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { BRAND_FILES, checkDist, renderSplash } from "./pages-plugin";
import { pageSettings } from "./settings";

const top = resolve(import.meta.dirname, "../../..");
const settings = {
  fontCssOrigin: "http://127.0.0.1:9",
  fontFileOrigin: "http://127.0.0.1:9",
  splashTagline: 'News & "views" <live>',
  splashPlaceholder: "https://desk.example.ts.net",
};

describe("page settings", () => {
  it("takes the environment over the defaults, and the defaults otherwise", () => {
    const env = { TALVERN_FONT_CSS_ORIGIN: "http://127.0.0.1:9/", TALVERN_SPLASH_TAGLINE: "" };
    const got = pageSettings(top, env);
    expect(got.fontCssOrigin).toBe("http://127.0.0.1:9");
    expect(got.fontFileOrigin).toMatch(/^https:\/\//);
    expect(got.splashTagline).not.toBe("");
  });
});

describe("splash settings", () => {
  const page = (script: string) =>
    `<span>%SPLASH_TAGLINE%</span><input placeholder="%SPLASH_PLACEHOLDER%"><script>${script}</script>`;

  it("writes the settings escaped into the span and the attribute only", () => {
    expect(renderSplash(page("go()"), settings)).toBe(
      '<span>News &amp; &quot;views&quot; &lt;live&gt;</span><input placeholder="https://desk.example.ts.net"><script>go()</script>',
    );
  });

  it.each([
    ["a token in the script", page("'%SPLASH_TAGLINE%'")],
    ["a missing token", "<span></span><script></script>"],
  ])("refuses %s", (_name, source) => {
    expect(() => renderSplash(source, settings)).toThrow();
  });
});

describe("dist check", () => {
  function makeDist(extra: string[] = [], skip: string[] = []) {
    const dir = mkdtempSync(join(tmpdir(), "dist-"));
    const files = [
      "index.html",
      "splash.html",
      "assets/index-AbC12_-x.js",
      "assets/index-Zz9.css",
      ...BRAND_FILES.map((n) => `brand/${n}`),
      ...extra,
    ].filter((f) => !skip.includes(f));
    for (const f of files) {
      mkdirSync(dirname(join(dir, f)), { recursive: true });
      writeFileSync(join(dir, f), "x");
    }
    return dir;
  }

  it("passes exactly the 18 files", () => {
    expect(() => checkDist(makeDist())).not.toThrow();
  });

  it.each([
    ["a stray asset", ["assets/logo-123.png"], [], /unexpected files: assets\/logo-123.png/],
    ["a second chunk", ["assets/index-Other.js"], [], /2 script bundles/],
    ["a missing brand file", [], ["brand/mark.svg"], /missing files: brand\/mark.svg/],
  ])("fails on %s", (_name, extra, skip, message) => {
    expect(() => checkDist(makeDist(extra, skip))).toThrow(message);
  });
});
