// The import review of a 12,000-prompt pack (about 12.6 MB of JSON) in the manager page,
// in headless Chromium against the test host, beside the library of the same size:
// (1) opening the page with 12,000 prompts until the tree is painted (the yardstick),
// (2) Import… → From clipboard with the pack on the clipboard until the first frame
// painted after the review's head line shows.
//
//   node node_modules/@playwright/test/cli.js test --config bench/playwright.config.ts import-review
//
// Both times are the page's own clock: (1) from the navigation's start, (2) from the
// click on "From clipboard" (the clipboard read included: the host hands the page the
// 12.6 MB text; that read alone is timed apart after the rounds).
import { test, expect } from "../tests/e2e/harness";
import { benchPrompts, libraryFolder, median, reloadUntilTreePainted } from "./library";

const PROMPTS = 12_000;
const ROUNDS = 3;

test.describe.configure({ timeout: 600_000 });
// Prompts of about a kilobyte, in 40 packs.
test.use({ hostOptions: { fixture: libraryFolder(benchPrompts(1, PROMPTS, 40, [140, 159])) }, viewport: { width: 1100, height: 900 } });

test("import review of a 12,000-prompt pack beside a 12,000-prompt library", async ({ host, windows }) => {
  const prompts = benchPrompts(2, PROMPTS, 1, [140, 159]).map(({ title, text, tags, group }) => ({ title, text, tags, group }));
  const pack = JSON.stringify({ name: "Big pack", prompts }, null, 2);
  await host.setClipboard(pack);
  await host.showManager();
  const page = await windows.open("main");

  const opened: number[] = [];
  const reviewed: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    opened.push(await reloadUntilTreePainted(page));
    await page.getByRole("button", { name: "Settings" }).click();
    await page.getByRole("region", { name: "Backup and import" }).getByRole("button", { name: "Import…" }).click();
    const item = page.getByRole("menuitem", { name: "From clipboard" });
    await expect(item).toBeVisible();
    const watch = page.evaluate(
      (count) =>
        new Promise<number>((resolve) => {
          let clicked = 0;
          document.addEventListener("click", () => (clicked = performance.now()), { capture: true, once: true });
          const head = `${count.toLocaleString("en-US")} prompts`;
          const seen = new MutationObserver(() => {
            if (!document.body.innerText.includes(head)) return;
            seen.disconnect();
            requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - clicked)));
          });
          seen.observe(document.body, { childList: true, subtree: true, characterData: true });
        }),
      PROMPTS,
    );
    await item.click();
    reviewed.push(await watch);
    await expect(page.getByRole("button", { name: /^Add \d+ prompts$/ })).toBeVisible();
  }

  // The clipboard's text read alone, as the page reads it (the transfer of 12.6 MB from
  // the host to the page): what the review waits for before it can start.
  const read: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    read.push(
      await page.evaluate(async () => {
        const t0 = performance.now();
        await window.__VELLUMO_IPC__!.invoke("get_clipboard_text", {});
        return performance.now() - t0;
      }),
    );
  }

  const report = [
    `library ${PROMPTS} prompts; pack ${PROMPTS} prompts, ${(Buffer.byteLength(pack) / 1e6).toFixed(1)} MB; ${ROUNDS} rounds, medians`,
    `open with the library to tree painted: ${median(opened).toFixed(0)} ms (rounds: ${opened.map((x) => x.toFixed(0)).join(", ")})`,
    `From clipboard to the review painted: ${median(reviewed).toFixed(0)} ms (rounds: ${reviewed.map((x) => x.toFixed(0)).join(", ")})`,
    `  of which the clipboard's text read alone: ${median(read).toFixed(0)} ms (rounds: ${read.map((x) => x.toFixed(0)).join(", ")})`,
  ].join("\n");
  process.stdout.write(`\n${report}\n`);
  await test.info().attach("import-review-bench", { body: report, contentType: "text/plain" });
});
