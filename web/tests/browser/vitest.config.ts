// The browser tests: the built gallery and pages in Debian's headless Chromium.
import { defineConfig } from "vitest/config";
import { WEB_DIR } from "./paths";

export default defineConfig({
  root: WEB_DIR,
  test: {
    include: ["tests/browser/**/*.browser.test.ts"],
    environment: "node",
    globalSetup: ["tests/browser/global-setup.ts"],
    // One browser at a time: the files each start their own.
    fileParallelism: false,
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
