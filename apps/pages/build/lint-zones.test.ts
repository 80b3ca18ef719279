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
  ["window.self.fetch()", 'void window.self.fetch("/api/clips");', "no-restricted-syntax"],
  ["top.fetch()", 'void top?.fetch("/api/clips");', "no-restricted-properties"],
  ["document.defaultView", "void document.defaultView?.fetch;", "no-restricted-properties"],
  ["fetch by a computed key", 'void window["fe" + "tch"]("/api/clips");', "no-restricted-syntax"],
  ["fetch by a literal key", 'void window["fetch"]("/api/clips");', "no-restricted-properties"],
  [
    "a member by a named key",
    'const key = ["fe", "tch"].join("");\nvoid (globalThis as any)[key];',
    "no-restricted-syntax",
  ],
  ["Reflect.get on the window", 'void Reflect.get(window, "fe" + "tch");', "no-restricted-syntax"],
  [
    "Reflect.get on the window through a cast",
    'void Reflect.get(window as unknown as object, ["fe", "tch"].join(""));',
    "no-restricted-syntax",
  ],
  [
    "the window's own descriptors",
    "void Object.getOwnPropertyDescriptors(self);",
    "no-restricted-syntax",
  ],
  [
    "fetch named in a text",
    'const w: Record<string, unknown> = {};\nvoid w["fetch"];',
    "no-restricted-syntax",
  ],
  [
    "the bridge named in a template",
    "void Reflect.get({}, `__WINDOW_SHELL__`);",
    "no-restricted-syntax",
  ],
  [
    "a computed key taken apart from the window",
    'const { ["fe" + "tch"]: go } = window;\nvoid go;',
    "no-restricted-syntax",
  ],
  ["code made from text", 'void new Function("return this")();', "no-new-func"],
  ["eval", 'void eval("1");', "no-eval"],
  ["client/ loaded at run time", 'void import("../client/request");', "no-restricted-syntax"],
  [
    "a module named at run time",
    'const where = "../client/request";\nvoid import(where);',
    "no-restricted-syntax",
  ],
];

// A file in every folder outside client/, and the modules at the top.
const OUTSIDE = [
  "src/App.tsx",
  "src/main.tsx",
  "src/Planted.tsx",
  "src/auth/Planted.tsx",
  "src/desk/Planted.tsx",
  "src/drafts/Planted.tsx",
  "src/setup/Planted.tsx",
  "src/monitors/Planted.tsx",
  "src/ops/Planted.tsx",
  "src/shared/planted.ts",
  "src/hooks/planted.ts",
  "src/widgets/Planted.tsx",
  "src/root/planted.ts",
];

describe("outside client/", () => {
  it.each(
    [...OUTSIDE, "src/api.ts"].flatMap((file) =>
      PLANTED.map(([name, code, rule]) => [file, name, code, rule] as const),
    ),
  )("%s: %s is refused by %s", async (file, _name, code, rule) => {
    expect(await rulesFired(file, `${code}\nexport {};\n`)).toContain(rule);
  });

  // Only api.ts loads client/; everywhere else it is refused, as a value, a type or a re-export.
  it.each(
    OUTSIDE.flatMap((file) => {
      const from = file.split("/").length > 2 ? "../client" : "./client";
      return [
        `import { api } from "${from}/operations";\nvoid api;\n`,
        `import type { Clip } from "${from}/types";\nexport type Shown = Clip;\n`,
        `export { readClip } from "${from}/bootstrap";\n`,
      ].map((code) => [file, code] as const);
    }),
  )("%s: a static import of client/ is refused: %s", async (file, code) => {
    expect(await rulesFired(file, code)).toContain("no-restricted-imports");
  });

  it("api.ts loads client/", async () => {
    const code = 'export { api } from "./client/operations";\n';
    expect(await rulesFired("src/api.ts", code)).toEqual([]);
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
