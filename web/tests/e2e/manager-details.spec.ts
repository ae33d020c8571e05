// The manager's smaller promises against the real native side: what the hotkey recorder
// refuses and how it reads Super, texts that name this desktop's folders and fonts,
// tooltips that keep off the menus they open, the footer's settings button, and the
// page icon of both pages.
import type { Page } from "@playwright/test";
import { test, expect } from "./harness";
import { menu, openManager, row } from "./manager-kit";
import { openSettings, storedConfig } from "./manager-views";
import { shootBothModes } from "./screens";

test.use({ hostOptions: { fixture: "manager-views" }, viewport: { width: 1100, height: 900 } });
test.describe.configure({ timeout: 120_000 });

const SHIFT_ALONE = "Add Ctrl, Alt or Super — Shift alone would take a typed character from every program";

test("the recorder refuses Shift alone with a key that types, and reads Super from its own key", async ({ host, windows }) => {
  const main = await openSettings(host, windows);
  const field = main.getByRole("textbox", { name: "Global hotkey" });
  await main.getByRole("button", { name: "Record" }).click();
  await expect(field).toHaveAttribute("placeholder", "press a combination… (Esc cancels)");
  await shootBothModes(main, "manager-settings-recording");

  for (const [keys, shown] of [
    ["Shift+KeyA", "Shift+A"],
    ["Shift+Space", "Shift+Space"],
  ] as const) {
    await main.keyboard.press(keys);
    await expect(field).toHaveValue(shown);
    await expect(main.getByText(SHIFT_ALONE).first()).toBeVisible();
  }
  // Shift with a key that types nothing is a combination like any other.
  await main.keyboard.press("Shift+F7");
  await expect(main.getByRole("button", { name: "Apply Shift+F7" })).toBeVisible();
  await main.getByRole("button", { name: "Cancel" }).click();

  // Super let go before V: V alone.
  await main.getByRole("button", { name: "Record" }).click();
  await main.keyboard.down("Meta");
  await expect(field).toHaveValue("Super+…");
  await main.keyboard.up("Meta");
  await main.keyboard.press("KeyV");
  await expect(field).toHaveValue("V");
  await main.keyboard.down("Meta");
  await main.keyboard.press("KeyV");
  await main.keyboard.up("Meta");
  await main.getByRole("button", { name: "Apply Super+V" }).click();
  await expect(main.getByText("Hotkey set to Super+V")).toBeVisible();
  expect((await storedConfig(host)).hotkey).toBe("super+v");
});

test("texts name this desktop: the fonts drawn, the real packs folder, packs/deleted/", async ({ host, windows }) => {
  const main = await openSettings(host, windows);
  const labels = (name: string) => main.getByLabel(name, { exact: true }).locator("option").allTextContents();
  const fonts = await labels("Font");
  expect(fonts[0]).toBe("System — the desktop's font (default)");
  expect(fonts.slice(-2)).toEqual(["Serif — the desktop's serif font", "Monospace — Cascadia Code"]);
  expect(await labels("Code font")).toEqual(["Cascadia (default)", "JetBrains Mono", "Source Code Pro"]);
  // The default code font travels with the pages, so "Cascadia" is what is drawn.
  const cascadia = await main.evaluate(async () => (await document.fonts.load("16px 'Cascadia Code Variable'", "Ab{}")).length);
  expect(cascadia).toBeGreaterThan(0);
  expect(await main.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--app-mono"))).toMatch(
    /^\s*'Cascadia Code Variable'/,
  );

  const packs = main.getByRole("region", { name: "Packs" });
  await expect(packs.getByText(`Pack files under ${host.dataDir}/packs/ are always current`)).toBeVisible();

  await packs.getByRole("button", { name: /^Work/ }).click();
  await packs.getByRole("button", { name: "Delete pack…" }).click();
  const dialog = main.getByRole("dialog");
  await expect(dialog).toContainText("Its file is kept under packs/deleted/, and Undo puts the prompts and the pack back.");
  await shootBothModes(main, "manager-delete-pack");
  await dialog.getByRole("button", { name: "Cancel" }).click();
});

test("an opened menu takes the tooltip of what opened it until it closes", async ({ host, windows }) => {
  const page = await openManager(host, windows);
  await row(page, "Review this diff").click();
  const moveTo = page.getByRole("button", { name: "Move to another pack or group" });
  await moveTo.hover();
  await expect(moveTo).toHaveAttribute("title", "Move to…");
  await moveTo.click();
  await expect(menu(page)).toBeVisible();
  await expect(moveTo).not.toHaveAttribute("title");
  await shootBothModes(page, "manager-move-to");
  await page.keyboard.press("Escape");
  await expect(page.getByRole("menu")).toHaveCount(0);
  await expect(moveTo).toHaveAttribute("title", "Move to…");

  const work = row(page, "Work,");
  await work.click({ button: "right" });
  await expect(menu(page)).toBeVisible();
  await expect(work).not.toHaveAttribute("title");
  await page.keyboard.press("Escape");
  await expect(work).toHaveAttribute("title", "Work — right-click or ⋯ for actions");
});

test("the footer's settings button is drawn as the other icon buttons", async ({ host, windows }) => {
  const page = await openManager(host, windows);
  const look = async (name: RegExp) =>
    page.getByRole("button", { name }).evaluate((b) => {
      const r = b.getBoundingClientRect();
      const icon = b.querySelector("svg")!.getBoundingClientRect();
      return { width: r.width, height: r.height, icon: icon.width, colour: getComputedStyle(b).color };
    });
  // A page opened with empty storage starts dark and turns light once it has copied the
  // settings into storage; the buttons' colours fade over that, so they are compared
  // once the copy is made and no fade runs.
  await expect
    .poll(() => page.evaluate(() => localStorage.getItem("theme") !== null && document.getAnimations().length === 0))
    .toBe(true);
  expect(await look(/^Settings$/)).toEqual(await look(/^Display options/));
});

test("both pages carry the application icon as their favicon", async ({ host, windows }) => {
  await host.showManager();
  for (const label of ["main", "popup"]) {
    const page: Page = await windows.open(label);
    const link = page.locator('link[rel="icon"]');
    await expect(link).toHaveAttribute("type", "image/png");
    const href = await link.evaluate((l) => (l as HTMLLinkElement).href);
    const png = await (await page.request.get(href)).body();
    expect(png.subarray(1, 4).toString("latin1"), label).toBe("PNG");
    // The header's width and height, big-endian, after the signature and the chunk head.
    expect([png.readUInt32BE(16), png.readUInt32BE(20)], label).toEqual([32, 32]);
  }
});
