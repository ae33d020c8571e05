// The manager's sidebar filter over 12,000 prompts of about a kilobyte, in headless
// Chromium against the test host: each key typed into the filter box, from its press to
// the next frame (the page's work for the key done) and to the task after that frame
// (the frame painted). The prompts are written as `program_bench typing --only
// manager-library` writes them: every text holds the typed words, so each key matches
// the whole library. The manager shows a prompt in the editor, as the popup's "Edit in
// manager" opens it.
//
//   node node_modules/@playwright/test/cli.js test --config bench/playwright.config.ts sidebar-filter
//
// VELLUMO_BENCH_PROFILE=file.cpuprofile keeps the page's CPU profile of the typed keys
// (open it in Chromium's developer tools).
import { writeFileSync } from "node:fs";
import { test, expect } from "../tests/e2e/harness";
import { pressTimed, takeLatencies, timeKeys, type Latency } from "./keyTiming";
import { libraryFolder, median, typingPrompts } from "./library";

const PROMPTS = Number(process.env.VELLUMO_BENCH_PROMPTS ?? 12_000);
const ROUNDS = 3;
// As program_bench types them: 20 characters one at a time, then 20 Backspaces.
const WORDS = "what could break mos";

test.describe.configure({ timeout: 600_000 });
test.use({ hostOptions: { fixture: libraryFolder(typingPrompts(PROMPTS)) }, viewport: { width: 1000, height: 800 } });

test("sidebar filter over a large library", async ({ host, windows }) => {
  await host.showManager();
  const page = await windows.open("main");
  const first = page.getByRole("treeitem", { level: 2 }).first();
  await expect(first).toBeVisible({ timeout: 120_000 });
  await first.click();
  const filter = page.getByRole("textbox", { name: "Filter prompts" });
  await filter.click();
  await timeKeys(page, 'input[aria-label="Filter prompts"]');
  const profile = process.env.VELLUMO_BENCH_PROFILE;
  const cdp = profile ? await page.context().newCDPSession(page) : null;
  if (cdp) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
    await cdp.send("Profiler.start");
  }
  const typed: Latency[] = [];
  const erased: Latency[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    for (const ch of WORDS) await pressTimed(page, ch === " " ? "Space" : ch);
    await expect(page.getByText(`${PROMPTS} matches in 2 packs`)).toBeVisible();
    for (let i = 0; i < WORDS.length; i++) await pressTimed(page, "Backspace");
    const lat = await takeLatencies(page);
    typed.push(...lat.slice(0, WORDS.length));
    erased.push(...lat.slice(WORDS.length));
  }
  if (cdp) {
    const { profile: data } = await cdp.send("Profiler.stop");
    writeFileSync(profile!, JSON.stringify(data));
  }
  const line = (name: string, xs: Latency[]) => {
    const frame = xs.map((x) => x[0]);
    const painted = xs.map((x) => x[1]);
    const p90 = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(0.9 * v.length)]!;
    return `${name}: to the next frame median ${median(frame).toFixed(1)} ms (p90 ${p90(frame).toFixed(1)}), to the frame painted ${median(painted).toFixed(1)} ms (p90 ${p90(painted).toFixed(1)}), ${xs.length} keys`;
  };
  const report = [`library ${PROMPTS} prompts of about 1,000 bytes, ${ROUNDS} rounds`, line("typed", typed), line("Backspace", erased)].join("\n");
  process.stdout.write(`\n${report}\n`);
  await test.info().attach("sidebar-filter-bench", { body: report, contentType: "text/plain" });
});
