// The popup benchmark in Debian's headless Chromium against the native test host.
// Run from web/ (after building vellumo_testhost):
//   node node_modules/@playwright/test/cli.js test --config ../bench/popup/playwright.config.ts
// Not a test: it prints its figures and checks nothing.
export default {
  testDir: ".",
  testMatch: "**/*.bench.ts",
  workers: 1,
  retries: 0,
  timeout: 1_200_000,
  reporter: [["list"]],
  use: {
    browserName: "chromium",
    headless: true,
    viewport: { width: 420, height: 560 },
    launchOptions: {
      executablePath: process.env.VELLUMO_CHROMIUM ?? "/usr/bin/chromium",
      args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
    },
  },
};
