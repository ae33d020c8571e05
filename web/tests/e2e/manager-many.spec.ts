// The manager over a library of thousands of prompts: what its first frames and the
// filter's first key leave to the page's spare time.
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { generate } from "../../src/core/benchLibrary";
import type { BrowserContext } from "@playwright/test";
import { test, expect } from "./harness";
import { menu, openManager, tree } from "./manager-kit";

const PROMPTS = 3000;
// Every generated body is longer than this, every title, tag, pack and group name shorter.
const LONG = 120;

function fixture(): string {
  const dir = mkdtempSync(join(tmpdir(), "vellumo-manager-many-"));
  writeFileSync(join(dir, "snippets.json"), JSON.stringify(generate(PROMPTS, 46).map((s) => ({ configValues: {}, ...s }))));
  writeFileSync(join(dir, "config.json"), JSON.stringify({ hotkey: "ctrl+shift+space", popupSeen: true }));
  return dir;
}

test.use({ hostOptions: { fixture: fixture() } });
test.describe.configure({ timeout: 90_000 });

// Counts in window[counter] the page's calls of a string method on texts longer than
// LONG (prompts' bodies, and the lower-cased texts made of them), from the page's start.
async function countOnLongTexts(context: BrowserContext, method: "toLowerCase" | "includes", counter: string): Promise<void> {
  await context.addInitScript(
    ([name, count, long]) => {
      const w = window as unknown as Record<string, number>;
      const methods = String.prototype as unknown as Record<string, (this: string, ...args: unknown[]) => unknown>;
      const original = methods[name]!;
      w[count] = 0;
      methods[name] = function (this: string, ...args: unknown[]) {
        if (this.length > long) w[count]!++;
        return original.apply(this, args);
      };
    },
    [method, counter, LONG] as const,
  );
}

type Counted = { lowered: number; atTree: number | null };

test("the filter's first key finds every prompt's text lower-cased in the spare time after the tree was drawn", async ({
  host,
  windows,
  context,
}) => {
  // Counts the page's lower-casings of long texts, and notes the count when the first
  // tree row enters the document.
  await countOnLongTexts(context, "toLowerCase", "lowered");
  await context.addInitScript(() => {
    const w = window as unknown as Counted;
    w.atTree = null;
    new MutationObserver((_, seen) => {
      if (!document.querySelector('[role="treeitem"][aria-level="2"]')) return;
      w.atTree = w.lowered;
      seen.disconnect();
    }).observe(document, { childList: true, subtree: true });
  });
  const page = await openManager(host, windows);
  await expect(tree(page).getByRole("treeitem", { level: 2 }).first()).toBeVisible();
  // Nothing was lower-cased before the list was drawn; every text is, after it.
  expect(await page.evaluate(() => (window as unknown as Counted).atTree)).toBe(0);
  await page.waitForFunction((n) => (window as unknown as Counted).lowered >= n, PROMPTS);
  const before = await page.evaluate(() => (window as unknown as Counted).lowered);

  await page.getByRole("textbox", { name: "Filter prompts" }).fill("review");
  await expect(page.getByText(/^\d+ matches in \d+ packs$/)).toBeVisible();
  expect(await page.evaluate(() => (window as unknown as Counted).lowered)).toBe(before);
});

type Warmed = { searched: number };

test("the spare time after the tree was drawn runs the filter over the whole library and leaves the sidebar as it was", async ({
  host,
  windows,
  context,
}) => {
  // Counts the looks for a word in long texts (a prompt's lower-cased text is longer
  // than any title or name).
  await countOnLongTexts(context, "includes", "searched");
  const page = await openManager(host, windows);
  const rows = tree(page).getByRole("treeitem");
  await expect(rows.first()).toBeVisible();
  const shown = await rows.allTextContents();
  // No key typed: the filter's code has looked through every prompt once the page had
  // time to spare.
  await page.waitForFunction((n) => (window as unknown as Warmed).searched >= n, PROMPTS);
  const filter = page.getByRole("textbox", { name: "Filter prompts" });
  await expect(filter).toHaveValue("");
  await expect(filter).not.toBeFocused();
  expect(await rows.allTextContents()).toEqual(shown);
  // (The warm-up's drawings out of sight leave the document once laid out.)
  await expect(page.locator('[role="tree"]')).toHaveCount(1);
  await expect(page.getByText(/matches/)).toHaveCount(0);

  // The first key's matches are the filter's own.
  const expected = generate(PROMPTS, 46).filter((s) => [s.title, ...(s.tags ?? []), s.pack, s.group, s.text].join(" ").toLowerCase().includes("review")).length;
  await filter.fill("review");
  await expect(page.getByText(new RegExp(`^${expected} matches in \\d+ packs$`))).toBeVisible();
});

type Laid = { hidden: { rowHeight: number; marked: number; visibility: string; inert: boolean; filter: string } | null };

test("the spare time lays out the top rows of a filter's matches, titles marked, in the document out of sight, and takes them away", async ({
  host,
  windows,
  context,
}) => {
  // Notes the first rows with a marked title that enter the document before any key:
  // how high the first prompt row is laid out, and how the box around them is hidden.
  await context.addInitScript(() => {
    const w = window as unknown as Laid;
    w.hidden = null;
    new MutationObserver((_, seen) => {
      const mark = document.querySelector('[aria-hidden="true"] [role="treeitem"] [data-match]');
      if (!mark) return;
      const box = mark.closest<HTMLElement>('[aria-hidden="true"]')!;
      const row = box.querySelector('[role="treeitem"][data-key^="snip:"]')!;
      w.hidden = {
        rowHeight: row.getBoundingClientRect().height,
        marked: box.querySelectorAll('[role="treeitem"] [data-match]').length,
        visibility: getComputedStyle(box).visibility,
        inert: box.inert,
        filter: document.querySelector<HTMLInputElement>('input[aria-label="Filter prompts"]')?.value ?? "",
      };
      seen.disconnect();
    }).observe(document, { childList: true, subtree: true });
  });
  const page = await openManager(host, windows);
  const rows = tree(page).getByRole("treeitem");
  await expect(rows.first()).toBeVisible();
  const shown = await rows.allTextContents();

  await page.waitForFunction(() => (window as unknown as Laid).hidden !== null);
  const hidden = (await page.evaluate(() => (window as unknown as Laid).hidden))!;
  expect(hidden).toMatchObject({ visibility: "hidden", inert: true, filter: "" });
  expect(hidden.marked).toBeGreaterThan(5);
  // Laid out as the tree's own rows are.
  const promptRow = page.locator('[role="tree"] [role="treeitem"][data-key^="snip:"]').first();
  expect(hidden.rowHeight).toBe((await promptRow.boundingBox())!.height);

  // Gone again, the sidebar as it was.
  await expect(page.locator('[aria-hidden="true"] [role="tree"]')).toHaveCount(0);
  expect(await rows.allTextContents()).toEqual(shown);
  await expect(page.getByText(/matches/)).toHaveCount(0);
});

// The rows not drawn yet are placed at the height the drawn ones have, at any UI scale
// and in either view: scrolling through the list draws every row, and the list, with
// its scroll bar, is as long once they are all drawn as it was before.
for (const [scale, view] of [["100", "packs"], ["125", "packs"], ["125", "one list"]] as const) {
  test(`at UI scale ${scale}%, in ${view}, the list is as long before its rows are drawn as after`, async ({ host, windows }) => {
    await host.invoke("popup", "save_prefs", {
      prefs: { theme: "light", palette: "instrument", density: "comfortable", scale, font: "system", codeFont: "cascadia" },
    });
    const page = await openManager(host, windows);
    await expect(tree(page).getByRole("treeitem", { level: 2 }).first()).toBeVisible();
    if (view === "one list") {
      await page.getByRole("button", { name: /^Display options/ }).click();
      await menu(page).getByRole("menuitemradio", { name: "One list" }).click();
      await expect(page.getByRole("button", { name: /^Display options: one list/ })).toBeVisible();
    }
    // The settings' scale is on the root, and the rows drawn since.
    await page.waitForFunction((px) => document.documentElement.style.fontSize === px, `${(16 * Number(scale)) / 100}px`);
    const drawn = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await drawn();
    const length = () => page.evaluate(() => document.querySelector('[role="tree"]')!.getBoundingClientRect().height);
    const before = await length();
    const step = await page.evaluate(() => document.querySelector('[role="tree"]')!.parentElement!.clientHeight);
    for (let top = 0; top < before; top += step) {
      await page.evaluate((to) => (document.querySelector('[role="tree"]')!.parentElement!.scrollTop = to), top);
      await drawn();
    }
    expect(await length()).toBe(before);
  });
}
