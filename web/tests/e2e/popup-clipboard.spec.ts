// The clipboard line and viewer, and a new prompt saved from the clipboard.
import { test, expect } from "./harness";
import { notice, POPUP_LIBRARY, search, status, summonAgain, summonPopup, hints } from "./popup-kit";

test.use(POPUP_LIBRARY);
test.describe.configure({ timeout: 90_000 });

test("the clipboard line: one line with its count, or head and tail; the viewer shows 400 of 500 lines", async ({ host, windows, context }) => {
  await host.setClipboard("only this line\n\t\n ");
  const popup = await summonPopup(host, windows, context);
  const line = popup.locator("#clipboard-line");
  // Three lines, but the first non-blank line is also the last: one line, with the count.
  await expect(line).toHaveAttribute("data-clipboard", "line");
  await expect(line.getByText("3 lines")).toBeVisible();
  await expect(line.getByRole("button", { name: "only this line" })).toBeVisible();
  // The clipboard hint shows only on the widest bars.
  await popup.setViewportSize({ width: 600, height: 560 });
  await expect.poll(() => hints(popup)).toContain("Ctrl ↓ clipboard");

  await host.setClipboard(Array.from({ length: 500 }, (_, i) => `line ${i + 1}\twith\u001b escape`).join("\n"));
  await popup.keyboard.press("Escape");
  await summonAgain(host, popup);
  await expect(line).toHaveAttribute("data-clipboard", "ends");
  await expect(line).toContainText("500 lines");
  await expect(line).toContainText("⋯ 498 lines ⋯");
  // The new prompt's chip sits inside the box's frame, at its right end.
  const chipInFrame = () =>
    line.evaluate((el) => {
      const frame = [el, ...el.querySelectorAll("*")].find((e) => Number.parseFloat(getComputedStyle(e).borderTopWidth) > 0)!;
      const chip = el.querySelector('[aria-label="New prompt from clipboard (Ctrl N)"]')!.getBoundingClientRect();
      const f = frame.getBoundingClientRect();
      return chip.left >= f.left && chip.right <= f.right && chip.top >= f.top && chip.bottom <= f.bottom;
    });
  expect(await chipInFrame()).toBe(true);
  await popup.keyboard.press("Control+ArrowDown");
  const viewer = popup.getByRole("region", { name: "Clipboard" });
  await expect(viewer).toContainText("First 400 of 500 lines shown; all of them paste");
  await expect(viewer.locator(".text-warn").first()).toHaveText("⟨ESC⟩");
  await expect(status(popup)).toHaveText("Clipboard, 500 lines");
  await expect.poll(() => hints(popup)).toEqual(["↑ ↓ scroll", "PgUp PgDn page", "Ctrl N new prompt", "Esc ↵ back"]);
  await popup.keyboard.press("Escape");
  await expect(viewer).toBeHidden();
  expect((await host.window("popup"))?.visible).toBe(true);
  // Clicking the box opens it; a query change closes it.
  await line.getByRole("button", { name: /Clipboard/ }).click();
  await expect(viewer).toBeVisible();
  await expect(search(popup)).toBeFocused();
  await popup.keyboard.type("x");
  await expect(viewer).toBeHidden();
});

test("a new prompt from the clipboard lands in its pack file, and the next one proposes the same pack", async ({ host, windows, context }) => {
  await host.setClipboard("  Summarise this thread for the weekly update please\nwith details");
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.press("Control+n");
  const form = popup.getByRole("form", { name: "New prompt from clipboard" });
  await expect(status(popup)).toHaveText("New prompt from clipboard");
  const title = form.getByRole("textbox", { name: "Title" });
  await expect(title).toBeFocused();
  await expect(title).toHaveValue("Summarise this thread for the weekly");
  await expect(form.getByRole("combobox", { name: "Pack" })).toHaveValue("My prompts");
  await expect(form.getByRole("option", { name: "🔒 Locked" })).toBeDisabled();
  await expect(form.getByRole("combobox", { name: "Group" })).toHaveCount(0);
  await form.getByRole("combobox", { name: "Pack" }).selectOption("Work");
  await form.getByRole("combobox", { name: "Group" }).selectOption("Triage");
  await title.fill("Weekly summary");
  await title.press("Enter");
  await expect(form).toBeHidden();
  await expect(notice(popup)).toHaveText('Saved "Weekly summary" to Work › Triage');
  await expect(search(popup)).toHaveValue("");
  const files = await host.files();
  const work = JSON.parse(files["packs/work.json"] ?? "{}");
  expect(work.prompts).toContainEqual({
    group: "Triage",
    tags: [],
    text: "  Summarise this thread for the weekly update please\nwith details",
    title: "Weekly summary",
  });
  expect(await popup.evaluate(() => localStorage.getItem("lastPack"))).toBe("Work");

  // The next new prompt proposes Work; Esc after a changed title warns once.
  await popup.keyboard.press("Control+n");
  await expect(form.getByRole("combobox", { name: "Pack" })).toHaveValue("Work");
  await form.getByRole("textbox", { name: "Title" }).fill("Changed");
  await popup.keyboard.press("Escape");
  await expect(notice(popup)).toHaveText('Press Esc again to discard "Changed"');
  await expect(form).toBeVisible();
  await popup.keyboard.press("Escape");
  await expect(form).toBeHidden();
  await expect(notice(popup)).toBeHidden();
});

test("Ctrl+N with a blank clipboard only says to copy something first", async ({ host, windows, context }) => {
  await host.setClipboard(" \n\t ");
  const popup = await summonPopup(host, windows, context);
  await expect(popup.locator("#clipboard-line")).toContainText("Clipboard is empty — prompts paste without it");
  await popup.keyboard.press("Control+n");
  await expect(notice(popup)).toHaveText("Copy something first — Ctrl+N saves the clipboard");
  await expect(popup.getByRole("form")).toHaveCount(0);
});

test("over the fill-in form the clipboard line's buttons open nothing: no hidden draft, no viewer", async ({ host, windows, context }) => {
  await host.setClipboard("a clipboard line");
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.type("bug report");
  await popup.keyboard.press("Enter");
  const form = popup.getByRole("form", { name: "Fill in Bug report" });
  await expect(form).toBeVisible();
  const line = popup.locator("#clipboard-line");
  await line.getByRole("button", { name: "New prompt from clipboard (Ctrl N)" }).click();
  await line.getByRole("button", { name: "a clipboard line" }).click();
  await expect(popup.getByRole("region", { name: "Clipboard" })).toHaveCount(0);
  await expect(form).toBeVisible();
  await expect(status(popup)).toHaveText("Fill in 3 fields for Bug report");
  // Esc closes the form onto the list, not onto a draft made behind it.
  await popup.keyboard.press("Escape");
  await expect(form).toBeHidden();
  await expect(popup.getByRole("form")).toHaveCount(0);
  await expect(popup.getByRole("option").first()).toBeVisible();
});
