// What the popup specs share: summoning the popup with its page on the page clock,
// and finding its parts as a person does.
import type { BrowserContext, Locator, Page } from "@playwright/test";
import { expect } from "./harness";
import type { TestHost } from "./host";
import type { Windows } from "./harness";
import { POST_BINDING } from "./door";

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
  // The page's own load at its start, then the summon's reload.
  await expect(popup.locator("[data-loads]")).not.toHaveAttribute("data-loads", "0");
  const loads = await loadCount(popup);
  await host.pressHotkey();
  await host.releaseHotkey();
  await reloadDone(popup, loads);
  await expect(popup.getByRole("status")).not.toHaveText("");
  return popup;
}

// Once the host has the popup hidden: the page's own hide (Escape, a paste) reaches
// the host on another road than the test's next step, and may still be on its way.
export async function popupHidden(host: TestHost): Promise<void> {
  await expect.poll(async () => (await host.window("popup"))?.visible).toBe(false);
}

// A later summon of the same page, once the popup is hidden; with `reloaded`, until
// its reload is done.
export async function summonAgain(host: TestHost, popup: Page, { reloaded = false } = {}): Promise<void> {
  await popupHidden(host);
  const before = host.eventsNamed("popup-shown").length;
  const loads = await loadCount(popup);
  await host.pressHotkey();
  await host.releaseHotkey();
  expect(host.eventsNamed("popup-shown").length).toBe(before + 1);
  if (reloaded) await reloadDone(popup, loads);
}

// The page's calls wait at its door until `letGo` is called: a summon's reload is
// slower than what the test does meanwhile. With `only`, that call alone waits and the
// others go on to any other hold.
export async function holdReload(popup: Page, only?: string): Promise<() => void> {
  let letGo = () => {};
  const gate = new Promise<void>((open) => (letGo = open));
  await popup.route("**/ipc", async (route) => {
    if (only && !(route.request().postData() ?? "").includes(`"cmd":"${only}"`)) return route.fallback();
    await gate;
    await route.continue();
  });
  return letGo;
}

// The window-shell commands the page calls from now on, in the order it called them,
// each as "<command> <its arguments' values>" ("plugin:window|hand_back_key KeyX true").
// The window shell takes a page's calls in that order; the test host's door may take
// calls made at once in another (each is a request of its own).
export async function recordWindowCalls(popup: Page): Promise<() => Promise<string[]>> {
  await popup.evaluate((binding) => {
    const w = window as unknown as Record<string, unknown> & { windowCalls: string[] };
    const post = w[binding] as (text: string) => Promise<string>;
    w.windowCalls = [];
    w[binding] = (text: string) => {
      const { cmd, args } = JSON.parse(text.slice(text.indexOf("{"))) as { cmd: string; args: Record<string, unknown> };
      if (cmd.startsWith("plugin:window|")) w.windowCalls.push([cmd, ...Object.values(args)].join(" "));
      return post(text);
    };
  }, POST_BINDING);
  return () => popup.evaluate(() => (window as unknown as { windowCalls: string[] }).windowCalls);
}

// The page counts the libraries it has loaded (data-loads on its root), a summon's
// reload one more. The reset is drawn before the reload, and keys typed until it is
// done are held and replayed after it.
const loadCount = async (popup: Page): Promise<number> => Number(await popup.locator("[data-loads]").getAttribute("data-loads"));
const reloadDone = (popup: Page, before: number): Promise<void> =>
  expect(popup.locator("[data-loads]")).toHaveAttribute("data-loads", String(before + 1));

export const search = (popup: Page) => popup.getByRole("combobox", { name: "Search prompts" });
export const option = (popup: Page, name: string) => popup.getByRole("option", { name, exact: true });
export const selected = (popup: Page) => popup.getByRole("option", { selected: true });
export const status = (popup: Page) => popup.getByRole("status");
export const notice = (popup: Page) => popup.locator("[data-notice]");
// Whether a text shows whole inside the box that holds it: none of it cut at the box's
// edges.
export const shownWhole = (text: Locator): Promise<boolean> =>
  text.evaluate((e) => {
    const box = e.parentElement!;
    return box.scrollWidth <= box.clientWidth && box.scrollHeight <= box.clientHeight;
  });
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
