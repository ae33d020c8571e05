// The road of a paste through the popup page, against the real native side.
import { readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test, expect } from "./harness";
import type { Page } from "@playwright/test";
import type { TestHost } from "./host";
import { holdReload, notice, option, POPUP_LIBRARY, POPUP_VIEWPORT, search, selected, shownWhole, snippetsFile, summonAgain, summonPopup, hints, popupHidden } from "./popup-kit";

test.use(POPUP_LIBRARY);
// Each test starts a program and a browser page; a loaded machine needs the time.
test.describe.configure({ timeout: 90_000 });

// How old a file's last change must be before the program takes a read of it as current.
const SETTLED_MS = 60;

const CTRL_V = ["-Shift", "-Alt", "-Control", "+Control", "+V", "-V", "-Control"];

test("hotkey, a typed query and Enter paste into the target and count a use", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await host.setClipboard("the diff");
  await popup.keyboard.type("review th");
  await expect(selected(popup)).toHaveAccessibleName("Review this diff");
  await popup.keyboard.press("Enter");
  // The row is tinted first; the pick goes out 90 ms later.
  await expect(option(popup, "Review this diff")).toHaveAttribute("data-picked", "");
  await popup.clock.runFor(100);
  await popupHidden(host);
  await host.advance(200);
  const { keystrokes } = await host.effects();
  expect(keystrokes.at(-1)?.keys).toEqual(CTRL_V);
  expect((await host.clipboard()).text).toBe("Review the diff below.\n\nthe diff");
  expect((await snippetsFile(host)).find((s) => s.id === "p-review")?.uses).toBe(10);
});

test("keys typed before the page is ready reach the search box in order", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.press("Escape");
  await popupHidden(host);
  // The next summon's event is late: the keys come first.
  await host.holdEvents();
  await host.pressHotkey();
  await popup.keyboard.type("stand");
  await popup.keyboard.press("ArrowDown");
  await expect(search(popup)).toHaveValue("");
  await host.releaseEvents();
  await expect(search(popup)).toHaveValue("stand");
  // "stand" found the standup prompt; ↓ moved past it and wrapped to it again.
  await expect(selected(popup)).toHaveAccessibleName("Standup notes, auto enter");
});

test("keys typed while the summon's reload is on its way land after it, over the library it brought", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.type("zzz");
  await popup.keyboard.press("Escape");
  // Changed elsewhere while the popup is hidden.
  expect(await host.call("main", "delete_snippet", { id: "p-standup" })).toHaveProperty("ok");
  // The page's calls wait at its door until the keys are typed.
  const letGo = await holdReload(popup);
  await summonAgain(host, popup);
  // The reset is drawn before the reload: the query gone, and none of the last
  // summon's list, which no longer holds (a prompt of it was deleted).
  await expect(search(popup)).toHaveValue("");
  await expect(popup.getByRole("option")).toHaveCount(0);
  await popup.keyboard.type("note");
  await popup.keyboard.press("ArrowDown");
  await popup.keyboard.press("ArrowUp");
  await expect(search(popup)).toHaveValue("");
  letGo();
  await expect(search(popup)).toHaveValue("note");
  await expect(option(popup, "Standup notes, auto enter")).toHaveCount(0);
  await expect(selected(popup)).toHaveAccessibleName("Loose note");
});

// The first summon of a run records itself in the settings, and the first hide keeps
// the popup's size there: from the second summon on, a summon changes nothing. The
// program takes a read as the files' current one only when their times lie far enough
// in the past (a rewrite within the clock's tick could keep them), so the second summon
// reads the files once their last change is that old; a loaded machine may otherwise
// read them at once.
async function settledSummons(host: TestHost, windows: Parameters<typeof summonPopup>[1], context: Parameters<typeof summonPopup>[2]): Promise<Page> {
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.press("Escape");
  await popupHidden(host);
  const lastChange = () => Math.max(...["snippets.json", "config.json"].map((f) => statSync(join(host.dataDir, f)).ctimeMs));
  await expect.poll(() => Date.now() - lastChange(), { intervals: [20] }).toBeGreaterThan(SETTLED_MS);
  await summonAgain(host, popup, { reloaded: true });
  await popup.keyboard.type("zzz");
  await popup.keyboard.press("Escape");
  return popup;
}

test("a summon over an unchanged library shows its list in the reset, before its reload is answered", async ({ host, windows, context }) => {
  const popup = await settledSummons(host, windows, context);
  const letGo = await holdReload(popup);
  await summonAgain(host, popup);
  await expect(search(popup)).toHaveValue("");
  await expect(option(popup, "Review this diff")).toBeVisible();
  await expect(selected(popup)).toBeVisible();
  letGo();
  await popup.keyboard.type("stand");
  await expect(selected(popup)).toHaveAccessibleName("Standup notes, auto enter");
});

test("a hidden popup has reset itself for its next summon, which adds no row to the list and only shows it", async ({ host, windows, context }) => {
  const popup = await settledSummons(host, windows, context);
  await popupHidden(host);
  // Before any hotkey: the query typed is gone and the list of no query is drawn, out
  // of sight until a summon says the library is unchanged.
  await expect(search(popup)).toHaveValue("");
  const row = popup.getByRole("option", { name: "Review this diff", exact: true, includeHidden: true });
  await expect(row).toBeAttached();
  await expect(row).toBeHidden();
  await popup.evaluate(() => {
    const changes = { rows: 0 };
    (window as unknown as { __rowChanges: typeof changes }).__rowChanges = changes;
    new MutationObserver((records) => (changes.rows += records.length)).observe(document.getElementById("prompt-list")!, { childList: true, subtree: true });
  });
  const letGo = await holdReload(popup);
  await summonAgain(host, popup);
  await expect(option(popup, "Review this diff")).toBeVisible();
  await expect(selected(popup)).toBeVisible();
  expect(await popup.evaluate(() => (window as unknown as { __rowChanges: { rows: number } }).__rowChanges.rows)).toBe(0);
  letGo();
});

test("keys typed at once into an unchanged library's summon act before the library comes again, with this summon's clipboard", async ({ host, windows, context }) => {
  const popup = await settledSummons(host, windows, context);
  await host.setClipboard("loose");
  const libraryComes = await holdReload(popup, "get_snippets");
  const clipboardComes = await holdReload(popup, "get_clipboard_text");
  await summonAgain(host, popup);
  await popup.keyboard.press("Control+V");
  await popup.keyboard.type(" note");
  await expect(search(popup)).toHaveValue("");
  clipboardComes();
  await expect(search(popup)).toHaveValue("loose note");
  await expect(selected(popup)).toHaveAccessibleName("Loose note");
  libraryComes();
  await expect(search(popup)).toHaveValue("loose note");
  await expect(selected(popup)).toHaveAccessibleName("Loose note");
});

test("a library rewritten on disk by another program between two summons never shows a row of the old one", async ({ host, windows, context }) => {
  const popup = await settledSummons(host, windows, context);
  const file = join(host.dataDir, "snippets.json");
  const library = JSON.parse(readFileSync(file, "utf8")) as { id: string }[];
  writeFileSync(file, JSON.stringify(library.filter((s) => s.id !== "p-review"), null, 2));
  const letGo = await holdReload(popup);
  await summonAgain(host, popup);
  await expect(search(popup)).toHaveValue("");
  await expect(popup.getByRole("option")).toHaveCount(0);
  letGo();
  await expect(option(popup, "Standup notes, auto enter")).toBeVisible();
  await expect(option(popup, "Review this diff")).toHaveCount(0);
});

test("fill-in: Enter moves to the next empty field, then pastes", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.type("bug report");
  await popup.keyboard.press("Enter");
  const form = popup.getByRole("form", { name: "Fill in Bug report" });
  await expect(form).toBeVisible();
  await expect(popup.getByRole("status")).toHaveText("Fill in 3 fields for Bug report");
  await expect(form.getByRole("textbox", { name: "Steps" })).toBeFocused();
  await expect(form.getByRole("button", { name: "Paste with 3 fields empty" })).toBeVisible();
  await expect.poll(() => hints(popup)).toEqual(["↵ next field", "Ctrl ↵ copy", "⇧ ↵ newline", "Esc back"]);

  await popup.keyboard.type("open it");
  await popup.keyboard.press("Enter");
  await expect(form.getByRole("textbox", { name: "Expected" })).toBeFocused();
  // Skipping a field and coming back: Enter goes to the next empty one after this.
  await form.getByRole("textbox", { name: "Actual" }).fill("it broke");
  await form.getByRole("textbox", { name: "Expected" }).focus();
  await expect.poll(() => hints(popup)).toContain("↵ paste with 1 field empty");
  const willPaste = form.locator("[data-will-paste]");
  await expect(willPaste).toContainText("Steps: open it");
  await expect(willPaste).toContainText("expected — fill-in");
  await expect(willPaste).toContainText("Actual: it broke");
  await popup.keyboard.press("Enter");
  await expect(form).toBeHidden();
  await popupHidden(host);
  await host.advance(200);
  expect((await host.clipboard()).text).toBe("Steps: open it\nExpected: \nActual: it broke");
  expect((await host.effects()).keystrokes.at(-1)?.keys).toEqual(CTRL_V);
});

test("fill-in: Ctrl+Enter copies at once; the popup says so and hides 600 ms later", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.type("bug report");
  await popup.keyboard.press("Enter");
  await popup.keyboard.type("one");
  await popup.keyboard.press("Control+Enter");
  await expect(notice(popup)).toHaveText('Copied "Bug report" to clipboard');
  expect((await host.clipboard()).text).toBe("Steps: one\nExpected: \nActual: ");
  expect((await host.effects()).keystrokes).toEqual([]);
  await popup.clock.runFor(550);
  expect((await host.window("popup"))?.visible).toBe(true);
  await popup.clock.runFor(100);
  await popupHidden(host);
});

test("a saved parameter without a value is asked for, with its note", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.type("triage summary");
  await popup.keyboard.press("Enter");
  const form = popup.getByRole("form", { name: "Fill in Triage summary" });
  await expect(form.getByRole("textbox", { name: "Team" })).toBeFocused();
  await expect(form.getByText("A config parameter: set it once in the manager's editor, under Placeholders, and it stops asking")).toBeVisible();
  await popup.keyboard.press("Escape");
  await expect(form).toBeHidden();
  await expect(search(popup)).toBeFocused();
});

test("a paste summoned over the manager only copies, and says why", async ({ host, windows, context }) => {
  await host.showManager();
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.type("loose note");
  await popup.keyboard.press("Enter");
  await popup.clock.runFor(100);
  await expect(notice(popup)).toHaveText('Copied "Loose note" to clipboard — the manager was in front');
  // At the popup's narrowest width the notice wraps rather than cutting its text.
  await popup.setViewportSize({ width: 400, height: POPUP_VIEWPORT.height });
  expect(await shownWhole(notice(popup).locator("bdi"))).toBe(true);
  await popup.clock.runFor(600);
  await popupHidden(host);
});

// Picks the selected prompt; the paste worker gives the target the focus, and another
// window takes it before Ctrl+V.
async function pasteIntoATargetThatLosesTheFocus(host: TestHost, popup: Page): Promise<void> {
  await popup.keyboard.press("Enter");
  await popup.clock.runFor(100);
  await popupHidden(host);
  await host.advance(80);
  await host.foreground({ id: 777, className: "Other" });
  await host.advance(100);
}

test("a failed paste whose answer reaches the page after it still takes the keys", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.type("loose note");
  // The paste's call reaches the program at once; its answer waits at the door.
  let letGo = () => {};
  const gate = new Promise<void>((open) => (letGo = open));
  let answered = false;
  await popup.route("**/ipc", async (route) => {
    const response = await route.fetch();
    await gate;
    await route.fulfill({ response });
    answered = true;
  });
  await pasteIntoATargetThatLosesTheFocus(host, popup);
  const failed = notice(popup);
  await expect(failed).toHaveAttribute("data-recover", "");
  letGo();
  await expect.poll(() => answered).toBe(true);
  // Calls the page made meanwhile (the clipboard read again after the failure) are still
  // in their handlers: taking the route away under them would hand them on to the host
  // while the handler answers them too. They finish first.
  await popup.unrouteAll({ behavior: "wait" });
  await popup.keyboard.press("Enter");
  await expect(failed).toBeHidden();
});

test("a failed paste brings the popup back in its recovery mode", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.type("loose note");
  await pasteIntoATargetThatLosesTheFocus(host, popup);
  expect((await host.window("popup"))?.visible).toBe(true);
  const failed = notice(popup);
  await expect(failed).toHaveAttribute("data-recover", "");
  await expect(popup.getByRole("alert")).not.toHaveText("");
  // The page reset itself when the paste hid it; the failure brings back what was typed.
  await expect(search(popup)).toHaveValue("loose note");
  await expect(selected(popup)).toHaveAccessibleName("Loose note");
  await expect.poll(() => hints(popup)).toEqual(["Ctrl V in the target", "↵ Esc dismiss"]);
  // Enter (or the next pick) only dismisses the notice.
  await popup.keyboard.press("Enter");
  await expect(failed).toBeHidden();
  await popup.clock.runFor(100);
  expect((await host.effects()).keystrokes).toEqual([]);
});
