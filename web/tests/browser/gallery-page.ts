// Opening the built gallery page and setting its appearance from the tests.
import type { Browser, Page } from "playwright-core";
import { watchPolicy, type PolicyViolation } from "./chromium";

export interface GalleryPage {
  page: Page;
  violations: PolicyViolation[];
}

export async function openGallery(browser: Browser, url: string): Promise<GalleryPage> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, colorScheme: "light" });
  const page = await context.newPage();
  const violations = await watchPolicy(page);
  const response = await page.goto(url);
  if (!response?.ok()) throw new Error(`the gallery did not load: ${response?.status()}`);
  await page.waitForFunction(() => window.__gallery !== undefined);
  return { page, violations };
}

// Replaces local storage with `storage` and applies it, as a page does at its start.
export async function applyStorage(page: Page, storage: Record<string, string>): Promise<void> {
  await page.evaluate((entries) => {
    localStorage.clear();
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    window.__gallery?.apply();
  }, storage);
}

export const PALETTE_IDS = ["instrument", "indigo", "clay", "graphite", "plum"] as const;
export const MODES = ["light", "dark"] as const;
