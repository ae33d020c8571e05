// The page tests: the built pages in Debian's headless Chromium against the native
// test host. CTest runs one test file per test (see tools/testhost/CMakeLists.txt).
import { defineConfig } from "@playwright/test";
import { join } from "node:path";
import { WEB_DIR } from "../browser/paths";

const CHROMIUM = process.env.VELLUMO_CHROMIUM ?? "/usr/bin/chromium";
const OUT = process.env.VELLUMO_BINARY_DIR
  ? join(process.env.VELLUMO_BINARY_DIR, "page-tests")
  : join(WEB_DIR, ".e2e-out");
// Playwright empties its output folder when a run starts, so the runs CTest starts side
// by side each have one of their own (named for its test file), or one would delete
// another's results while it writes them.
const RUN = process.env.VELLUMO_E2E_RUN ?? "all";

export default defineConfig({
  testDir: ".",
  testMatch: "**/*.spec.ts",
  outputDir: join(OUT, "results", RUN),
  fullyParallel: true,
  // CTest already runs the test files side by side.
  workers: process.env.VELLUMO_E2E_WORKERS ? Number(process.env.VELLUMO_E2E_WORKERS) : 2,
  forbidOnly: true,
  retries: 0,
  // Generous: the machine that runs make test may be busy; a test that hangs still ends.
  timeout: 90_000,
  expect: { timeout: 15_000 },
  reporter: [["list"]],
  use: {
    browserName: "chromium",
    headless: true,
    launchOptions: {
      executablePath: CHROMIUM,
      args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync"],
    },
    trace: "off",
    screenshot: "off",
  },
});
