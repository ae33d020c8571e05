// A picture of the gallery in every palette and mode, for a person to look at. They
// are written next to the built gallery (under the build folder), never committed.
import { mkdirSync, statSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, expect, inject, test } from "vitest";
import { launchChromium } from "./chromium";
import { MODES, PALETTE_IDS, applyStorage, openGallery } from "./gallery-page";
import { SCREENSHOTS } from "./paths";

let browser: Browser;
let page: Page;

beforeAll(async () => {
  mkdirSync(SCREENSHOTS, { recursive: true });
  browser = await launchChromium();
  ({ page } = await openGallery(browser, inject("galleryUrl")));
});

afterAll(async () => {
  await browser?.close();
});

const sets = PALETTE_IDS.flatMap((palette) => MODES.map((mode) => [palette, mode] as const));

test.each(sets)("%s in %s mode", async (palette, mode) => {
  await applyStorage(page, { theme: mode, palette, font: "inter", codeFont: "jetbrains-mono" });
  await page.evaluate(() => document.fonts.ready);
  const file = join(SCREENSHOTS, `${palette}-${mode}.png`);
  await page.screenshot({ path: file, fullPage: true, animations: "disabled" });
  expect(statSync(file).size).toBeGreaterThan(0);
});
