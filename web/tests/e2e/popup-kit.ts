// What the popup specs share: summoning the popup with its page on the page clock,
// and finding its parts as a person does.
import type { BrowserContext, Page } from "@playwright/test";
import { expect } from "./harness";
import type { TestHost } from "./host";
import type { Windows } from "./harness";

// The popup's own size on a desktop: the page lays out as it does there.
export const POPUP_VIEWPORT = { width: 420, height: 560 };
export const POPUP_LIBRARY = { hostOptions: { fixture: "popup-library" }, viewport: POPUP_VIEWPORT };

// Opens the popup's page with its timers on the page clock, then presses the hotkey
// and waits until the summon's reload has drawn the list.
// The page clock stands still: timers fire only when a test moves it.
const T0 = new Date("2026-03-02T09:00:00Z").getTime();

export async function summonPopup(host: TestHost, windows: Windows, context: BrowserContext): Promise<Page> {
  await context.clock.install({ time: T0 });
  await context.clock.pauseAt(T0 + 1000);
  const popup = await windows.open("popup");
  await expect(search(popup)).toBeVisible();
  // The page's own load at its start, then the summon's reload: the reset is drawn
  // before it, and keys typed until it is done are held for it.
  const root = popup.locator("[data-loads]");
  await expect(root).not.toHaveAttribute("data-loads", "0");
  const loads = Number(await root.getAttribute("data-loads"));
  await host.pressHotkey();
  await host.releaseHotkey();
  await expect(root).toHaveAttribute("data-loads", String(loads + 1));
  await expect(popup.getByRole("status")).not.toHaveText("");
  return popup;
}

// A later summon of the same page, once the popup is hidden: the page's own hide
// reaches the host on another road than the hotkey and may still be on its way.
export async function summonAgain(host: TestHost, popup: Page): Promise<void> {
  await expect.poll(async () => (await host.window("popup"))?.visible).toBe(false);
  const before = host.eventsNamed("popup-shown").length;
  await host.pressHotkey();
  await host.releaseHotkey();
  expect(host.eventsNamed("popup-shown").length).toBe(before + 1);
}

export const search = (popup: Page) => popup.getByRole("combobox", { name: "Search prompts" });
export const option = (popup: Page, name: string) => popup.getByRole("option", { name, exact: true });
export const selected = (popup: Page) => popup.getByRole("option", { selected: true });
export const status = (popup: Page) => popup.getByRole("status");
export const notice = (popup: Page) => popup.locator("[data-notice]");
// The footer's hints as shown: "keys label" for each visible hint.
export async function hints(popup: Page): Promise<string[]> {
  return popup.locator("[data-footer] [data-hint]").evaluateAll((els) =>
    els
      .filter((el) => getComputedStyle(el).display !== "none")
      .map((el) => `${[...el.querySelectorAll("kbd")].map((k) => k.textContent).join(" ")} ${el.getAttribute("data-hint")}`),
  );
}

export async function snippetsFile(host: TestHost): Promise<{ id: string; uses?: number; pinned?: boolean; title: string; pack?: string; group?: string }[]> {
  const files = await host.files();
  return JSON.parse(files["snippets.json"] ?? "[]");
}
