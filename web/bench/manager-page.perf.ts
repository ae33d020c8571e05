// The manager page with 10,000 prompts in 50 packs, in headless Chromium against the
// test host: (1) opening the page until the tree is painted, (2) one edit (a pin from
// the prompt menu) until its save is answered, with the share of that spent in the
// native save_snippets.
//
//   node node_modules/@playwright/test/cli.js test --config bench/playwright.config.ts
//
// Timings: (1) from the navigation's start to the first frame painted after the tree
// shows its rows (the page's own clock); (2) from the click to the confirmation the
// page shows once save_snippets has answered; the native share is the same save
// sent straight to the host (the same library as the argument) minus the round trip
// of a command that does next to nothing.
// The host is the build it is given (the dev build runs under the sanitizers: its
// native share reads high; a Release host gives the shipping figure).
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test, expect } from "../tests/e2e/harness";

const PROMPTS = 10_000;
const PACKS = 50;
const ROUNDS = 5;

function seeded(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

// A data folder with the library: 50 packs of 200 prompts, each pack with three
// groups and ungrouped prompts, bodies of 40 to 160 words.
function libraryFolder(): string {
  const rand = seeded(20_000);
  const words = "review refactor plan test debug deploy summary email draft meeting notes bug fix code explain translate outline release feature design api docs error query report weekly status reply checklist security audit".split(" ");
  const word = () => words[Math.floor(rand() * words.length)]!;
  const prompts = [];
  for (let i = 0; i < PROMPTS; i++) {
    const pack = `Pack ${String(i % PACKS).padStart(2, "0")}`;
    const g = Math.floor(rand() * 4);
    const body = Array.from({ length: 40 + Math.floor(rand() * 121) }, word).join(" ");
    prompts.push({
      id: `p${i}`,
      title: `${word()} ${word()} ${i}`,
      text: body,
      tags: [word()],
      pack,
      group: g === 0 ? "" : `Group ${g}`,
      configValues: {},
      uses: Math.floor(rand() * 50),
      pinned: false,
      pinnedAt: 0,
    });
  }
  const folder = mkdtempSync(join(tmpdir(), "vellumo-bench-"));
  writeFileSync(join(folder, "snippets.json"), JSON.stringify(prompts));
  writeFileSync(join(folder, "config.json"), JSON.stringify({ hotkey: "ctrl+alt+v", popupSeen: true, theme: "light" }));
  return folder;
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

test.describe.configure({ timeout: 600_000 });
test.use({ hostOptions: { fixture: libraryFolder() } });

test("manager page with 10,000 prompts", async ({ host, windows }) => {
  await host.showManager();
  const page = await windows.open("main");
  const opened: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    await page.reload();
    const painted = await page.evaluate(
      () =>
        new Promise<number>((resolve) => {
          const check = () => {
            if (document.querySelector('[role="treeitem"][aria-level="2"]'))
              requestAnimationFrame(() => setTimeout(() => resolve(performance.now())));
            else requestAnimationFrame(check);
          };
          check();
        }),
    );
    opened.push(painted);
  }

  const edits: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const first = page.getByRole("treeitem", { level: 2 }).first();
    await first.click({ button: "right" });
    const pin = page.getByRole("menu").getByRole("menuitem", { name: /^(Pin|Unpin)$/ });
    // The confirmation toast is shown once save_snippets has answered.
    const watch = page.evaluate(
      () =>
        new Promise<number>((resolve) => {
          const seen = new MutationObserver(() => {
            const toast = [...document.querySelectorAll("[data-sonner-toast]")].find((t) => /^(Pinned|Unpinned)$/.test(t.textContent ?? ""));
            if (!toast || toast.hasAttribute("data-seen")) return;
            toast.setAttribute("data-seen", "");
            seen.disconnect();
            resolve(performance.now() - (window as unknown as { __clicked: number }).__clicked);
          });
          seen.observe(document.body, { childList: true, subtree: true });
          document.addEventListener("click", () => ((window as unknown as { __clicked: number }).__clicked = performance.now()), {
            capture: true,
            once: true,
          });
        }),
    );
    await pin.click();
    edits.push(await watch);
  }

  // The same save straight against the host, and a call that does nothing.
  const stored = await host.invoke<{ snippets: unknown[]; revision: number }>("main", "get_snippets");
  const direct: number[] = [];
  const idle: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    let t = performance.now();
    await host.call("main", "take_notices");
    idle.push(performance.now() - t);
    t = performance.now();
    await host.call("main", "save_snippets", { snippets: stored.snippets });
    direct.push(performance.now() - t);
  }
  const native = Math.max(0, median(direct) - median(idle));
  const total = median(edits);
  const report = [
    `library: ${PROMPTS} prompts in ${PACKS} packs, ${ROUNDS} rounds, medians`,
    `open to tree painted: ${median(opened).toFixed(0)} ms (rounds: ${opened.map((x) => x.toFixed(0)).join(", ")})`,
    `one edit to save answered: ${total.toFixed(0)} ms (rounds: ${edits.map((x) => x.toFixed(0)).join(", ")}); native save_snippets ~${native.toFixed(0)} ms (${((100 * native) / total).toFixed(0)} % of the edit)`,
  ].join("\n");
  process.stdout.write(`\n${report}\n`);
  await test.info().attach("manager-page-bench", { body: report, contentType: "text/plain" });
});
