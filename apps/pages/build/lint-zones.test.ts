// @vitest-environment node
import { ESLint } from "eslint";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

// The lint zones against planted violations: each one is refused where it is
// planted outside client/, and the same text inside client/ passes.
const cwd = fileURLToPath(new URL("..", import.meta.url));
const eslint = new ESLint({ cwd });

async function rulesFired(file: string, code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath: `${cwd}/${file}` });
  return result.messages.map((m) => m.ruleId ?? m.message);
}

const PLANTED: [string, string, string][] = [
  ["fetch()", 'void fetch("/api/clips");', "no-restricted-globals"],
  ["window.fetch()", 'void window.fetch("/api/clips");', "no-restricted-properties"],
  ["globalThis.fetch()", 'void globalThis.fetch("/api/clips");', "no-restricted-properties"],
  ["the shell's bridge", "void window.__WINDOW_SHELL__?.core;", "no-restricted-properties"],
  [
    "the shell's internals through a cast",
    "void (window as unknown as Record<string, unknown>).__WINDOW_SHELL_INTERNALS__;",
    "no-restricted-properties",
  ],
  [
    "the bridge taken apart",
    "const { __WINDOW_SHELL__: shell } = window;\nvoid shell;",
    "no-restricted-properties",
  ],
  ["the bare global", "void __WINDOW_SHELL__;", "no-restricted-globals"],
  ["client/ loaded at run time", 'void import("../client/request");', "no-restricted-syntax"],
  [
    "a module named at run time",
    'const where = "../client/request";\nvoid import(where);',
    "no-restricted-syntax",
  ],
];

describe("outside client/", () => {
  it.each(
    [
      "src/desk/Planted.tsx",
      "src/shared/planted.ts",
      "src/widgets/Planted.tsx",
      "src/root/planted.ts",
      "src/api.ts",
    ].flatMap((file) => PLANTED.map(([name, code, rule]) => [file, name, code, rule] as const)),
  )("%s: %s is refused by %s", async (file, _name, code, rule) => {
    expect(await rulesFired(file, `${code}\nexport {};\n`)).toContain(rule);
  });

  it("a static import of client/ from a view is refused as before", async () => {
    const code = 'import { api } from "../client/operations";\nvoid api;\n';
    expect(await rulesFired("src/desk/Planted.tsx", code)).toContain("no-restricted-imports");
  });
});

describe("inside client/ and in tests", () => {
  it.each(["src/client/planted.ts", "src/desk/Planted.test.tsx"])("%s may", async (file) => {
    const code = PLANTED.slice(0, -2)
      .map(([, text]) => text)
      .join("\n");
    expect(await rulesFired(file, `${code}\nexport {};\n`)).toEqual([]);
  });
});
