// Puts the desk page's settings into index.html, emits splash.html and the
// brand media beside the bundle, and checks that dist/ holds exactly the
// files the native build embeds.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import type { Plugin } from "vite";
import { escapeHtml, type PageSettings } from "./settings.ts";

export const BRAND_FILES = [
  "TALVERN-Brand-Guidelines.pdf",
  "app-icon-128.png",
  "app-icon-32.png",
  "app-icon.png",
  "apple-touch-icon.png",
  "banner.jpg",
  "icon-source.jpg",
  "invite.gif",
  "logo-primary.jpg",
  "mark.svg",
  "og-invite.jpg",
  "og-invite.png",
  "splash-still.jpg",
  "splash.mp4",
];

function replaceOnce(text: string, token: string, value: string, file: string): string {
  const parts = text.split(token);
  if (parts.length !== 2) throw new Error(`${file}: expected ${token} exactly once`);
  return parts.join(value);
}

export function renderSplash(source: string, settings: PageSettings): string {
  const script = /<script>[\s\S]*<\/script>/.exec(source)?.[0] ?? "";
  if (script.includes("%SPLASH_"))
    throw new Error("splash.html: settings must stay out of the script");
  let html = replaceOnce(
    source,
    "%SPLASH_TAGLINE%",
    escapeHtml(settings.splashTagline),
    "splash.html",
  );
  html = replaceOnce(
    html,
    "%SPLASH_PLACEHOLDER%",
    escapeHtml(settings.splashPlaceholder),
    "splash.html",
  );
  return html;
}

function listFiles(dir: string): string[] {
  const out: string[] = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out.push(...listFiles(path));
    else out.push(path);
  }
  return out;
}

export function checkDist(dist: string): void {
  const found = listFiles(dist)
    .map((p) => relative(dist, p).split("\\").join("/"))
    .sort();
  const fixed = new Set(["index.html", "splash.html", ...BRAND_FILES.map((n) => `brand/${n}`)]);
  const scripts = found.filter((p) => /^assets\/index-[A-Za-z0-9_-]+\.js$/.test(p));
  const styles = found.filter((p) => /^assets\/index-[A-Za-z0-9_-]+\.css$/.test(p));
  const stray = found.filter((p) => !fixed.has(p) && !scripts.includes(p) && !styles.includes(p));
  const missing = [...fixed].filter((p) => !found.includes(p));
  const problems: string[] = [];
  if (scripts.length !== 1) problems.push(`${scripts.length} script bundles`);
  if (styles.length !== 1) problems.push(`${styles.length} stylesheets`);
  if (stray.length) problems.push(`unexpected files: ${stray.join(", ")}`);
  if (missing.length) problems.push(`missing files: ${missing.join(", ")}`);
  if (found.length !== 18) problems.push(`${found.length} files instead of 18`);
  if (problems.length)
    throw new Error(`dist/ is not the 18 embedded files: ${problems.join("; ")}`);
}

export function pagesPlugin(pagesDir: string, settings: PageSettings): Plugin {
  let outDir = "";
  return {
    name: "talvern-pages",
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
    },
    transformIndexHtml: {
      order: "pre",
      handler(html) {
        let out = html.split("%FONT_CSS_ORIGIN%").join(escapeHtml(settings.fontCssOrigin));
        out = out.split("%FONT_FILE_ORIGIN%").join(escapeHtml(settings.fontFileOrigin));
        return out;
      },
    },
    generateBundle() {
      const splash = readFileSync(resolve(pagesDir, "splash.html"), "utf8");
      this.emitFile({
        type: "asset",
        fileName: "splash.html",
        source: renderSplash(splash, settings),
      });
      for (const name of BRAND_FILES) {
        this.emitFile({
          type: "asset",
          fileName: `brand/${name}`,
          source: readFileSync(resolve(pagesDir, "brand", name)),
        });
      }
    },
    closeBundle() {
      checkDist(outDir);
    },
  };
}
