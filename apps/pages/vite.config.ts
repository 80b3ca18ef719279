import { resolve } from "node:path";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import { pagesPlugin } from "./build/pages-plugin.ts";
import { pageSettings } from "./build/settings.ts";

const pagesDir = import.meta.dirname;
const top = resolve(pagesDir, "../..");

export default defineConfig(({ command, mode }) => ({
  plugins: [
    react(),
    ...(command === "build" && mode !== "test" ? [pagesPlugin(pagesDir, pageSettings(top))] : []),
  ],
  // public/brand links to brand/: absolute "/brand/..." addresses stay as
  // written, and the plugin emits the files themselves.
  publicDir: resolve(pagesDir, "public"),
  build: {
    copyPublicDir: false,
    outDir: resolve(top, "dist"),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      input: resolve(pagesDir, "index.html"),
      output: {
        entryFileNames: "assets/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
        codeSplitting: false,
      },
    },
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./vitest.setup.ts"],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    include: ["src/**/*.test.{ts,tsx}", "build/**/*.test.ts"],
  },
}));
