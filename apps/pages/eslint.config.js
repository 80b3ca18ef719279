import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// Imports run one way: the root (App.tsx, root/) mounts the views; the views
// (auth/, desk/, drafts/, setup/, monitors/, ops/) use shared/, widgets/ and
// hooks/, and reach the host only through api.ts; those use no view and no
// root, and widgets/ no API client either. The client (client/) under api.ts
// knows no view, no root and no widget.
const ROOT = ["**/root/*", "**/App", "**/main"];
const VIEWS = ["auth", "desk", "drafts", "setup", "monitors", "ops"].map((v) => `**/${v}/*`);
const CLIENT = ["**/client/*"];
// Outside client/ nothing reaches the host or the window by itself: no
// fetch(), no bridge object of the window shell, however it is named (a
// computed key, Reflect or Object on the window, a text that names them), no
// client/ module loaded at run time (the static imports are held by the
// zones below), no code made from text.
const SHELL_GLOBALS = ["__WINDOW_SHELL__", "__WINDOW_SHELL_INTERNALS__"];
const WINDOWS = ["window", "globalThis", "self", "top", "parent", "frames"];
const WINDOW_NAME = `/^(${WINDOWS.join("|")})$/`;
const REACHED = `/^(fetch|${SHELL_GLOBALS.join("|")})$/`;
// The window through a type cast: (window as any), window!, <any>window.
const CAST =
  ":matches(TSAsExpression, TSNonNullExpression, TSSatisfiesExpression, TSTypeAssertion)";
const ONLY_CLIENT = "only client/ speaks to the host and the window: go through api.ts";
const COMPUTED = "the window's members are named as written, so the zone can see what is reached";
const clientOnly = {
  "no-eval": "error",
  "no-implied-eval": "error",
  "no-new-func": "error",
  "no-restricted-globals": [
    "error",
    ...["fetch", ...SHELL_GLOBALS].map((name) => ({ name, message: ONLY_CLIENT })),
  ],
  "no-restricted-properties": [
    "error",
    ...WINDOWS.map((object) => ({ object, property: "fetch", message: ONLY_CLIENT })),
    ...SHELL_GLOBALS.map((property) => ({ property, message: ONLY_CLIENT })),
    { object: "document", property: "defaultView", message: ONLY_CLIENT },
  ],
  "no-restricted-syntax": [
    "error",
    {
      selector: "ImportExpression[source.value=/(^|\\/)client(\\/|$)/]",
      message: ONLY_CLIENT,
    },
    {
      selector: "ImportExpression:not([source.type='Literal'])",
      message: "a module loaded at run time is named by a plain text, so its zone can be checked",
    },
    // window["fe" + "tch"], window[name], window.self.fetch
    {
      selector: `MemberExpression[computed=true][object.name=${WINDOW_NAME}]:not([property.type='Literal'])`,
      message: COMPUTED,
    },
    {
      selector: `MemberExpression[computed=true]:not([property.type='Literal']) > ${CAST}.object Identifier[name=${WINDOW_NAME}]`,
      message: COMPUTED,
    },
    {
      selector: `MemberExpression[object.type='MemberExpression'][object.property.name=${WINDOW_NAME}]`,
      message: COMPUTED,
    },
    // Reflect.get(window, "fetch"), Object.getOwnPropertyDescriptor(globalThis, ...)
    {
      selector: `CallExpression[callee.object.name=/^(Reflect|Object)$/] > Identifier.arguments[name=${WINDOW_NAME}]`,
      message: COMPUTED,
    },
    {
      selector: `CallExpression[callee.object.name=/^(Reflect|Object)$/] > ${CAST}.arguments Identifier[name=${WINDOW_NAME}]`,
      message: COMPUTED,
    },
    // const { ["fe" + "tch"]: f } = window
    {
      selector: `VariableDeclarator[init.name=${WINDOW_NAME}] > ObjectPattern > Property[computed=true]`,
      message: COMPUTED,
    },
    // Reflect.get(w, "fetch"), w["__WINDOW_SHELL__"], `fetch`
    { selector: `Literal[value=${REACHED}]`, message: ONLY_CLIENT },
    { selector: `TemplateElement[value.cooked=${REACHED}]`, message: ONLY_CLIENT },
  ],
};
// Only api.ts loads client/: every other module outside it goes through api.ts.
const NO_CLIENT = [CLIENT, "only api.ts imports client/: go through api.ts"];
const restrict = (...rules) => ({
  "no-restricted-imports": [
    "error",
    { patterns: rules.map(([group, message]) => ({ group, message })) },
  ],
});

export default tseslint.config(
  { ignores: ["node_modules", "public", "brand"] },
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { "react-hooks": reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "@typescript-eslint/no-explicit-any": "off",
    },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/client/**", "**/*.test.{ts,tsx}"],
    rules: clientOnly,
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/client/**", "src/api.ts", "**/*.test.{ts,tsx}"],
    rules: restrict(NO_CLIENT),
  },
  {
    files: ["src/{auth,desk,drafts,setup,monitors,ops}/**/*.{ts,tsx}"],
    ignores: ["**/*.test.{ts,tsx}"],
    rules: restrict(
      [ROOT, "a view imports no root module; what views share lives in shared/"],
      [CLIENT, "a view reaches the host through api.ts, not client/ directly"],
    ),
  },
  {
    files: ["src/{shared,hooks}/**/*.{ts,tsx}"],
    ignores: ["**/*.test.{ts,tsx}"],
    rules: restrict(
      [[...ROOT, ...VIEWS], "shared/ and hooks/ import no view and no root"],
      NO_CLIENT,
    ),
  },
  {
    files: ["src/widgets/**/*.{ts,tsx}"],
    ignores: ["**/*.test.{ts,tsx}"],
    rules: restrict([
      [...ROOT, ...VIEWS, "**/api", ...CLIENT],
      "a widget imports no view, no root and no API client: take what it sends as a property",
    ]),
  },
  {
    files: ["src/client/**/*.{ts,tsx}"],
    ignores: ["**/*.test.{ts,tsx}"],
    rules: restrict([
      [...ROOT, ...VIEWS, "**/widgets/*"],
      "client/ imports no view, no root and no widget: it only speaks to the host",
    ]),
  },
);
