// The manager page opened over 12,000 prompts of about a kilobyte (program_bench's typing
// library), in headless Chromium against the test host: from the navigation's start to
// the library's reply arrived, to the tree painted, and the page's long tasks up to then;
// then the first key typed into the sidebar's filter beside the keys after it (key press
// to the next frame and to the frame painted). Each round reloads the page.
//
//   node node_modules/@playwright/test/cli.js test --config bench/playwright.config.ts manager-opening
//
// VELLUMO_BENCH_PROFILE=file.cpuprofile keeps the page's CPU profile of the last
// round's opening and first key (open it in Chromium's developer tools).
import { writeFileSync } from "node:fs";
import { test, expect } from "../tests/e2e/harness";
import { pressTimed, takeLatencies, timeKeys, type Latency } from "./keyTiming";
import { libraryFolder, median, reloadUntilTreePainted, typingPrompts } from "./library";

const PROMPTS = Number(process.env.VELLUMO_BENCH_PROMPTS ?? 12_000);
const ROUNDS = 5;
// The first word program_bench types into the filter, then taken back.
const KEYS = ["p", "r", "o", "m", "p", "t", "Backspace", "Backspace", "Backspace", "Backspace", "Backspace", "Backspace"];

test.describe.configure({ timeout: 600_000 });
test.use({ hostOptions: { fixture: libraryFolder(typingPrompts(PROMPTS)) }, viewport: { width: 1000, height: 800 } });

test("manager opening and first filter key over a large library", async ({ host, windows }) => {
  await host.showManager();
  const page = await windows.open("main");
  await expect(page.getByRole("treeitem", { level: 2 }).first()).toBeVisible({ timeout: 120_000 });
  // The page's tasks over 50 ms from its start, on every load.
  await page.context().addInitScript(() => {
    const w = window as unknown as { longTasks: [number, number][] };
    w.longTasks = [];
    new PerformanceObserver((l) => {
      for (const e of l.getEntries()) w.longTasks.push([e.startTime, e.duration]);
    }).observe({ type: "longtask", buffered: true });
  });
  const profile = process.env.VELLUMO_BENCH_PROFILE;
  const rows: string[] = [];
  const painted: number[] = [];
  const firsts: Latency[] = [];
  const laters: Latency[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const cdp = profile && round === ROUNDS - 1 ? await page.context().newCDPSession(page) : null;
    if (cdp) {
      await cdp.send("Profiler.enable");
      await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
      await cdp.send("Profiler.start");
    }
    const at = await reloadUntilTreePainted(page);
    painted.push(at);
    const facts = await page.evaluate(() => {
      // The largest answer of the host is the library's.
      const calls = performance.getEntriesByType("resource") as PerformanceResourceTiming[];
      const reply = calls.filter((c) => c.name.includes("/ipc")).sort((a, b) => b.transferSize - a.transferSize)[0];
      const tasks = (window as unknown as { longTasks: [number, number][] }).longTasks;
      return { replied: reply?.responseEnd ?? NaN, tasks: tasks.map(([s, d]) => `${s.toFixed(0)}+${d.toFixed(0)}`).join(" ") };
    });
    const filter = page.getByRole("textbox", { name: "Filter prompts" });
    await filter.click();
    await timeKeys(page, 'input[aria-label="Filter prompts"]');
    for (const key of KEYS) await pressTimed(page, key);
    await expect(page.getByText(/matches in 2 packs/)).toHaveCount(0);
    const lat = await takeLatencies(page);
    firsts.push(lat[0]!);
    laters.push(...lat.slice(1));
    if (cdp) {
      const { profile: data } = await cdp.send("Profiler.stop");
      writeFileSync(profile!, JSON.stringify(data));
    }
    rows.push(
      `round ${round + 1}: library replied ${facts.replied.toFixed(0)} ms, tree painted ${at.toFixed(0)} ms; ` +
        `first key ${lat[0]![0].toFixed(1)}/${lat[0]![1].toFixed(1)} ms, keys after it median ${median(lat.slice(1).map((l) => l[0])).toFixed(1)} ms; ` +
        `long tasks (start+ms) ${facts.tasks}`,
    );
  }
  const later = median(laters.map((l) => l[0]));
  const report = [
    `library ${PROMPTS} prompts of about 1,000 bytes, ${ROUNDS} rounds (times from the navigation's start)`,
    ...rows,
    `tree painted: median ${median(painted).toFixed(0)} ms (min ${Math.min(...painted).toFixed(0)})`,
    `first key to the next frame: median ${median(firsts.map((l) => l[0])).toFixed(1)} ms; keys after it ${later.toFixed(1)} ms (ratio ${(median(firsts.map((l) => l[0])) / later).toFixed(2)})`,
  ].join("\n");
  process.stdout.write(`\n${report}\n`);
  await test.info().attach("manager-opening-bench", { body: report, contentType: "text/plain" });
});
