// Mutation run over the view logic: `npm run mutate` (not part of scripts/test).
// One folder at a time: npm run mutate -- --mutate "src/desk/**/!(*.test).ts?(x)"
const FOLDERS = ["desk", "drafts", "setup", "monitors", "ops", "root", "shared", "client"];

/** @type {import("@stryker-mutator/api/core").PartialStrykerOptions} */
export default {
  testRunner: "vitest",
  vitest: { configFile: "vite.config.ts" },
  plugins: ["@stryker-mutator/vitest-runner"],
  mutate: FOLDERS.map((f) => `src/${f}/**/!(*.test).ts?(x)`),
  coverageAnalysis: "perTest",
  // A mutant in a module-level value runs every test; --ignoreStatic false takes them too.
  ignoreStatic: true,
  concurrency: 4,
  reporters: ["clear-text", "progress", "html", "json"],
  htmlReporter: { fileName: "reports/mutation/index.html" },
  jsonReporter: { fileName: "reports/mutation/mutation.json" },
  tempDirName: ".stryker-tmp",
  // public/brand is a link to brand/; the sandbox copy cannot follow it.
  ignorePatterns: ["public"],
  timeoutMS: 20000,
};
