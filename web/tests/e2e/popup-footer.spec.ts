// The footer's hints at the popup's widths: each shows whole or not at all, measured
// in the fonts the page draws with.
import type { Page } from "@playwright/test";
import { test, expect } from "./harness";
import { hints, POPUP_LIBRARY, summonPopup } from "./popup-kit";

test.use(POPUP_LIBRARY);
test.describe.configure({ timeout: 90_000 });

// Each hint's box against the row that holds the hints (the keep-open button beside it).
// A hint the bar has just taken out of its row (it fits its hints to a new width) has
// no row: it counts as misplaced, and the poll looks again.
async function hintBoxes(popup: Page) {
  return popup.locator("[data-footer] [data-hint]").evaluateAll((els) =>
    els.map((el) => {
      const r = el.getBoundingClientRect();
      const row = el.parentElement?.getBoundingClientRect();
      return { label: el.getAttribute("data-hint"), left: r.left, right: r.right, rowLeft: row?.left ?? NaN, rowRight: row?.right ?? NaN, clipped: el.scrollWidth > el.clientWidth };
    }),
  );
}

// The hints that stand outside their row, are cut, or have no row.
async function misplaced(popup: Page): Promise<string[]> {
  const boxes = await hintBoxes(popup);
  return boxes
    .filter((b) => Number.isNaN(b.rowLeft) || b.left < b.rowLeft - 0.5 || b.right > b.rowRight + 0.5 || b.clipped)
    .map((b) => String(b.label));
}

const WIDTHS = [300, 380, 400, 440, 600];

test("every shown hint is whole at every width; Esc close always shows; hints give way widest first", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  const shownAt = new Map<number, string[]>();
  for (const width of WIDTHS) {
    await popup.setViewportSize({ width, height: 560 });
    await expect.poll(async () => (await hints(popup)).at(-1)).toBe("Esc close");
    // The bar fits its hints to the new width once the page has heard of it: until then
    // it holds those of the width before.
    await expect.poll(() => misplaced(popup), `at ${width}`).toEqual([]);
    shownAt.set(width, await hints(popup));
  }
  // A wider bar shows what a narrower one shows, and more.
  for (let i = 1; i < WIDTHS.length; i++) {
    for (const hint of shownAt.get(WIDTHS[i - 1]!)!) expect(shownAt.get(WIDTHS[i]!)).toContain(hint);
  }
  expect(shownAt.get(300)).toEqual(expect.arrayContaining(["↵ paste", "Ctrl ↵ copy", "Esc close"]));
  expect(shownAt.get(600)!.length).toBeGreaterThan(shownAt.get(300)!.length);

  // The fill-in form's hints, with fields still empty, follow the same rule.
  await popup.keyboard.type("bug report");
  await popup.keyboard.press("Enter");
  await popup.keyboard.press("Enter");
  await popup.keyboard.press("Enter");
  for (const width of WIDTHS) {
    await popup.setViewportSize({ width, height: 560 });
    await expect.poll(async () => (await hints(popup))[0]).toBe("↵ paste with 3 fields empty");
    await expect.poll(() => misplaced(popup), `at ${width}`).toEqual([]);
  }
});
