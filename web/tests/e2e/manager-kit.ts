// Helpers of the manager page specs: opening the page on the host's manager window,
// finding toasts and tree rows as a person does, reading the stored library, and
// screenshots for review under the build folder.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { BrowserContext, Locator, Page } from "@playwright/test";
import { WEB_DIR } from "../browser/paths";
import { expect, type Windows } from "./harness";
import type { TestHost } from "./host";

export interface StoredPrompt {
  id: string;
  title: string;
  pack: string;
  group: string;
  pinned: boolean;
  tags: string[];
}

/**
 * The program builds its manager and the test opens its page; with `clock`, the page's
 * timers run on the page clock from the start (toasts, the banner, the drag hold).
 */
export async function openManager(
  host: TestHost,
  windows: Windows,
  options: { context?: BrowserContext; edit?: string } = {},
): Promise<Page> {
  if (options.context) await options.context.clock.install();
  await host.showManager(options.edit ? { edit: options.edit } : {});
  const page = await windows.open("main");
  await expect(page.getByRole("tree", { name: "Library" })).toBeAttached();
  await expect(page.getByRole("button", { name: "New", exact: true }).first()).toBeVisible();
  return page;
}

/**
 * The manager opened on a prompt with the page's timers on the test's clock, which
 * stands still from then on (at `start` plus a minute).
 */
export async function openOnPrompt(
  host: TestHost,
  windows: Windows,
  context: BrowserContext,
  id: string,
  start = new Date("2026-12-14T09:00:00Z").getTime(),
): Promise<Page> {
  await context.clock.install({ time: start });
  await host.showManager({ edit: id });
  const main = await windows.open("main");
  await expect(main.getByRole("textbox", { name: "Title" })).toBeVisible();
  await main.clock.pauseAt(start + 60_000);
  return main;
}

export const tree = (page: Page): Locator => page.getByRole("tree", { name: "Library" });

// A tree row by the start of its accessible name ("Work, 5 prompts", "Review this diff").
export const row = (page: Page, name: string | RegExp): Locator =>
  tree(page).getByRole("treeitem", { name: typeof name === "string" ? new RegExp(`^${escape(name)}`) : name });

export const toast = (page: Page, text: string | RegExp): Locator =>
  page.locator("[data-sonner-toast]").filter({ hasText: text });

// A toast raised once a command has answered shows on the page's next timer turn, and
// the answer may still be on its way when the test sees the command's effect on the
// host: the page clock moves a step at a time until the toast shows.
export async function shownAfterAnswer(page: Page, target: Locator): Promise<void> {
  await expect
    .poll(async () => {
      await page.clock.runFor(1);
      return target.isVisible();
    })
    .toBe(true);
}

export const menu = (page: Page): Locator => page.getByRole("menu").first();

export async function library(host: TestHost): Promise<StoredPrompt[]> {
  const files = await host.files();
  const text = files["snippets.json"];
  if (!text) throw new Error("no snippets.json");
  return JSON.parse(text) as StoredPrompt[];
}

export async function titlesOf(host: TestHost): Promise<string[]> {
  return (await library(host)).map((p) => p.title);
}

function escape(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

const SHOTS = join(process.env.VELLUMO_BINARY_DIR ?? join(WEB_DIR, "..", "build", "dev"), "page-screenshots", "manager");

export async function screenshot(page: Page, name: string): Promise<void> {
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, `${name}.png`) });
}

/**
 * Stops the page's clock `ahead` ms from its now. The clock runs between reading its now
 * and the pause, and a loaded machine can take longer than `ahead` there: the pause then
 * refuses a time already past, and is tried again from a fresh reading.
 */
export async function pauseClockSoon(page: Page, ahead = 1_000): Promise<void> {
  for (let attempt = 1; ; attempt++) {
    const at = (await page.evaluate(() => Date.now())) + ahead;
    try {
      await page.clock.pauseAt(at);
      return;
    } catch (error) {
      if (attempt >= 5 || !String(error).includes("to the past")) throw error;
    }
  }
}
