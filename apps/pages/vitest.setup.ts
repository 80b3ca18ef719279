import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// findBy and waitFor wait for what they look for; their limit only ends a hung
// test, as does the test limit in vite.config.ts.
configure({ asyncUtilTimeout: 10_000 });

afterEach(() => cleanup());
