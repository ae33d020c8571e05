// The library actions and their menus against the real native side: labels, hints,
// messages, locked packs, toasts with their durations and Undo with Ctrl+Z.
import { test, expect } from "./harness";
import { library, menu, openManager, row, screenshot, shownAfterAnswer, toast, tree, pauseClockSoon } from "./manager-kit";

test.use({ hostOptions: { fixture: "manager-library" } });
test.describe.configure({ timeout: 90_000 });

const item = (page: import("@playwright/test").Page, name: string) =>
  menu(page).getByRole("menuitem", { name, exact: true });

test("the pin limit counts every pinned prompt and says how many more fit", async ({ host, windows }) => {
  for (const id of ["w3", "w4", "w5"]) await host.invoke("popup", "patch_snippet", { id, patch: { pinned: true } });
  const page = await openManager(host, windows);

  // Three pinned, three chosen: only two more fit, nothing changes.
  await row(page, "Review this diff").click();
  await row(page, "Plan the week").click({ modifiers: ["Control"] });
  await row(page, "Quick note").click({ modifiers: ["Control"] });
  await row(page, "Quick note").click({ button: "right" });
  await expect(menu(page).getByText("3 prompts", { exact: true })).toBeVisible();
  await item(page, "Pin 3").click();
  await expect(toast(page, "Max 5 pins — 3 already pinned, so you can pin 2 more")).toBeVisible();
  expect((await library(host)).filter((p) => p.pinned)).toHaveLength(3);

  // Two fit; then none is left.
  await row(page, "Quick note").click();
  await row(page, "Plan the week").click({ modifiers: ["Control"] });
  await row(page, "Plan the week").click({ button: "right" });
  await item(page, "Pin 2").click();
  await expect(toast(page, "Pinned 2")).toBeVisible();
  await row(page, "Review this diff").click({ button: "right" });
  await item(page, "Pin").click();
  await expect(toast(page, "Max 5 pins — 5 already pinned, so you can pin no more")).toBeVisible();

  // A selection of pinned prompts only unpins them all.
  await row(page, "Quick note").click();
  await row(page, "Plan the week").click({ modifiers: ["Control"] });
  await row(page, "Plan the week").click({ button: "right" });
  await item(page, "Unpin 2").click();
  await expect(toast(page, "Unpinned 2")).toBeVisible();
  await expect.poll(async () => (await library(host)).filter((p) => p.pinned).map((p) => p.id).sort()).toEqual([
    "w3",
    "w4",
    "w5",
  ]);
});

test("renaming a pack to another pack's name in other letter case quotes that pack's spelling", async ({ host, windows }) => {
  const page = await openManager(host, windows);
  await row(page, "Work,").dblclick();
  const field = page.getByRole("textbox", { name: "Rename pack Work" });
  await expect(field).toBeFocused();
  await field.fill("HOME");
  await field.press("Enter");
  await expect(toast(page, 'Pack "Home" already exists')).toBeVisible();
  expect((await library(host)).filter((p) => p.pack === "Work")).toHaveLength(5);
});

test("renaming a group onto an existing one merges them and Undo splits them again", async ({ host, windows }) => {
  const page = await openManager(host, windows);
  await row(page, "Mail,").click({ button: "right" });
  await item(page, "Rename group").click();
  const field = page.getByRole("textbox", { name: "Rename group Mail" });
  await field.fill("Docs");
  await field.press("Enter");
  const merged = toast(page, 'Merged "Mail" into "Docs"');
  await expect(merged).toBeVisible();
  await expect.poll(async () => (await library(host)).find((p) => p.id === "w5")?.group).toBe("Docs");
  await merged.getByRole("button", { name: "Undo" }).click();
  await expect(toast(page, "Restored")).toBeVisible();
  await expect.poll(async () => (await library(host)).find((p) => p.id === "w5")?.group).toBe("Mail");

  // A new name is a plain rename.
  await row(page, "Mail,").dblclick();
  await page.getByRole("textbox", { name: "Rename group Mail" }).fill("Letters");
  await page.getByRole("textbox", { name: "Rename group Mail" }).press("Enter");
  await expect(toast(page, 'Renamed to "Letters"')).toBeVisible();
});

test("a locked pack offers its changes disabled, with the hint", async ({ host, windows }) => {
  const page = await openManager(host, windows);
  // The registry arrives after the library.
  await expect(row(page, "Home, 2 prompts, locked")).toBeVisible();
  await row(page, "Home,").click({ button: "right" });
  for (const [name, hint] of [
    ["New group (locked)", "Unlock the pack first (this menu → Unlock)"],
    ["Delete (locked)", "Unlock the pack first (this menu → Unlock)"],
  ]) {
    await expect(item(page, name!)).toHaveAttribute("aria-disabled", "true");
    await expect(item(page, name!)).toHaveAttribute("title", hint!);
  }
  await expect(item(page, "Unlock")).toBeVisible();
  await expect(item(page, "Move up")).toHaveAttribute("title", "Alt+Up on the pack");
  await screenshot(page, "pack-menu-locked-light");
  await page.keyboard.press("Escape");
  await expect(page.getByRole("menu")).toHaveCount(0);

  await row(page, "Lists,").click({ button: "right" });
  await expect(item(page, "New prompt (locked)")).toHaveAttribute("title", "Unlock the pack first (its header menu → Unlock)");
  await page.keyboard.press("Escape");

  // Moving a prompt: the locked pack's row is disabled.
  await row(page, "Review this diff").click({ button: "right" });
  const home = menu(page).getByRole("menuitem", { name: "🔒 Home" });
  await expect(home).toHaveAttribute("aria-disabled", "true");
  await expect(home).toHaveAttribute("title", "Locked — unlock it from its header menu");
  // Moving into another pack's group through its submenu.
  await menu(page).getByRole("menuitem", { name: "Work" }).hover();
  await page.getByRole("menuitemradio", { name: "Mail" }).click();
  await expect(toast(page, 'Moved 1 to "Work" › "Mail"')).toBeVisible();
});

test("toasts close after their time; Ctrl+Z runs the latest Undo only while it shows", async ({ host, windows, context }) => {
  const page = await openManager(host, windows, { context });
  // The page clock stands still from here, so a toast's time is the clock's steps alone
  // and a slow machine cannot eat into it.
  await pauseClockSoon(page);

  // A confirmation: 3.5 s.
  await row(page, "Quick note").click({ button: "right" });
  await item(page, "Pin").click();
  const pinned = toast(page, "Pinned");
  await shownAfterAnswer(page, pinned);
  await page.clock.runFor(3_300);
  await expect(pinned).toBeVisible();
  await page.clock.runFor(700);
  await expect(pinned).toHaveCount(0);

  // Deleting three prompts; Ctrl+Z within 12 s puts them back where they were.
  const before = (await library(host)).map((p) => p.id);
  await row(page, "Review this diff").click();
  await row(page, "Write release notes").click({ modifiers: ["Shift"] });
  await row(page, "Standup notes").click({ button: "right" });
  await item(page, "Delete 3 prompts…").click();
  const dialog = page.getByRole("dialog");
  await expect(dialog.getByText("Delete 3 prompts?")).toBeVisible();
  await dialog.getByRole("button", { name: "Delete" }).click();
  await shownAfterAnswer(page, toast(page, "Deleted 3 prompts"));
  await expect.poll(async () => (await library(host)).length).toBe(5);
  await page.clock.runFor(11_000);
  await page.locator("body").press("Control+z");
  await shownAfterAnswer(page, toast(page, "Restored"));
  await expect.poll(async () => (await library(host)).map((p) => p.id)).toEqual(before);

  // Once the undo toast has closed by itself, Ctrl+Z does nothing.
  await row(page, "Quick note").click({ button: "right" });
  await item(page, "Delete…").click();
  await page.getByRole("dialog").getByRole("button", { name: "Delete" }).click();
  const deleted = toast(page, 'Deleted "Quick note"');
  await shownAfterAnswer(page, deleted);
  await page.clock.runFor(12_500);
  await expect(deleted).toHaveCount(0);
  await page.locator("body").press("Control+z");
  await page.clock.runFor(500);
  await expect.poll(async () => (await library(host)).map((p) => p.id)).not.toContain("m1");

  // A failure stays 10 s.
  for (const id of ["w1", "w2", "w3", "w4", "w5"]) await host.invoke("popup", "patch_snippet", { id, patch: { pinned: true } });
  // The page pins a sixth only until it has read the five pins (a busy machine may
  // deliver them after the click): the tree shows them first.
  await expect.poll(async () => tree(page).getByRole("treeitem", { name: /, pinned/ }).count()).toBeGreaterThanOrEqual(5);
  await row(page, "Plan the week").click({ button: "right" });
  await item(page, "Pin").click();
  const limit = toast(page, /^Max 5 pins/);
  await shownAfterAnswer(page, limit);
  await page.clock.runFor(9_500);
  await expect(limit).toBeVisible();
  await page.clock.runFor(1_000);
  await expect(limit).toHaveCount(0);
});

test("a menu opened at the bottom right corner stays 8 pixels inside the window", async ({ host, windows }) => {
  const page = await openManager(host, windows);
  const size = page.viewportSize()!;
  await row(page, "Quick note").evaluate((el, at) => {
    el.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2, clientX: at.x, clientY: at.y }));
  }, { x: size.width - 2, y: size.height - 2 });
  const box = (await menu(page).boundingBox())!;
  expect(Math.round(box.x + box.width)).toBe(size.width - 8);
  expect(Math.round(box.y + box.height)).toBe(size.height - 8);
  await screenshot(page, "prompt-menu-light");
});

test('"New pack" twice makes New pack and New pack 2 and opens each for naming', async ({ host, windows }) => {
  const page = await openManager(host, windows);
  for (const name of ["New pack", "New pack 2"]) {
    await page.getByRole("button", { name: "New", exact: true }).click();
    await menu(page).getByRole("menuitem", { name: "Pack", exact: true }).click();
    await expect(row(page, `${name},`)).toHaveAttribute("aria-selected", "true");
  }
  const registry = JSON.parse((await host.files())["config.json"]!).packs.map((p: { name: string }) => p.name);
  expect(registry).toEqual(expect.arrayContaining(["New pack", "New pack 2"]));
  await expect(toast(page, /created/)).toHaveCount(0);
});

test("a menu whose hovered submenu closed still moves with the arrows and closes with Escape", async ({ host, windows }) => {
  const page = await openManager(host, windows);
  await row(page, "Review this diff").click({ button: "right" });
  // Hovering a pack opens its submenu, which takes the focus; hovering a plain row
  // closes it again, and the focus it held falls to the page.
  await menu(page).getByRole("menuitem", { name: "Work" }).hover();
  await expect(page.getByRole("menuitemradio", { name: "No group" })).toBeFocused();
  await item(page, "Pin").hover();
  await expect(page.getByRole("menu")).toHaveCount(1);
  expect(await page.evaluate(() => document.activeElement === document.body)).toBe(true);

  await page.keyboard.press("ArrowUp");
  await expect(item(page, "Delete…")).toBeFocused();
  const dropFocus = () => page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  await dropFocus();
  await page.keyboard.press("Home");
  await expect(item(page, "Move up")).toBeFocused();
  await dropFocus();
  await page.keyboard.press("Escape");
  await expect(page.getByRole("menu")).toHaveCount(0);
  // Only the menu closed: the prompt stays open in the editor.
  await expect(row(page, "Review this diff")).toHaveAttribute("aria-selected", "true");
  await expect(page.getByRole("textbox", { name: "Title" })).toHaveValue("Review this diff");
});
