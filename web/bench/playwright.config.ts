// The page benchmarks: the e2e settings, one worker, the files under bench/ (*.perf.ts, apart from the Vitest benchmarks).
import { defineConfig } from "@playwright/test";
import base from "../tests/e2e/playwright.config";

export default defineConfig({
  ...base,
  testDir: ".",
  testMatch: "**/*.perf.ts",
  workers: 1,
  fullyParallel: false,
  timeout: 600_000,
});
