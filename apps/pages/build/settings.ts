// Settings of the page build: the environment overrides the default files.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";

export type PageSettings = {
  fontCssOrigin: string;
  fontFileOrigin: string;
  splashTagline: string;
  splashPlaceholder: string;
};

export function readEnvFile(path: string): Record<string, string> {
  const values: Record<string, string> = {};
  for (const line of readFileSync(path, "utf8").split("\n")) {
    const m = /^([A-Z][A-Z0-9_]*)=(.*)$/.exec(line.trimEnd());
    if (m) values[m[1]] = m[2];
  }
  return values;
}

export function pageSettings(
  top: string,
  env: Record<string, string | undefined> = process.env,
): PageSettings {
  const defaults = {
    ...readEnvFile(resolve(top, "scripts/defaults.env")),
    ...readEnvFile(resolve(top, "apps/pages/settings.env")),
  };
  const pick = (key: string): string => {
    const value = env[key];
    if (value !== undefined && value !== "") return value;
    if (defaults[key] === undefined) throw new Error(`page build: no default for ${key}`);
    return defaults[key];
  };
  return {
    fontCssOrigin: pick("TALVERN_FONT_CSS_ORIGIN").replace(/\/+$/, ""),
    fontFileOrigin: pick("TALVERN_FONT_FILE_ORIGIN").replace(/\/+$/, ""),
    splashTagline: pick("TALVERN_SPLASH_TAGLINE"),
    splashPlaceholder: pick("TALVERN_SPLASH_PLACEHOLDER"),
  };
}

export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;");
}
