// The popup's list: sections and stops, folds, slots, filter terms, status and empty texts.
import { test, expect } from "./harness";
import { hints, option, POPUP_LIBRARY, search, selected, status, summonAgain, summonPopup, POPUP_VIEWPORT, popupHidden } from "./popup-kit";

test.use(POPUP_LIBRARY);
test.describe.configure({ timeout: 90_000 });

// The list as words: "Work 5" for a header (with "+" when folded), the title for a row.
async function listed(popup: import("@playwright/test").Page): Promise<string[]> {
  return popup.locator("#prompt-list [data-index]").evaluateAll((els) =>
    els
      .sort((a, b) => Number(a.getAttribute("data-index")) - Number(b.getAttribute("data-index")))
      .map((el) => {
        const row = el.querySelector("[role=option]");
        if (row) return row.getAttribute("aria-label") ?? "";
        const fold = el.querySelector("button[aria-expanded]");
        return (el.textContent ?? "").replace(/\s+/g, " ").trim() + (fold?.getAttribute("aria-expanded") === "false" ? "+" : "");
      }),
  );
}

test("sections, stops and wrapping: pinned first, packs with their groups, folded rows are no stops", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  expect(await listed(popup)).toEqual([
    "Pinned1", "Pinned greeting",
    "Locked1", "Locked prompt",
    "My prompts1", "Loose note",
    "Work4", "Review this diff", "Triage2", "Bug report", "Triage summary", "Daily1", "Standup notes, auto enter",
    "Writing3", "Polite email", "Tone check",
  ]);
  await expect(status(popup)).toHaveText("9 prompts");
  // Fold the Triage group from its row: its header is selected, its rows are gone.
  await search(popup).focus();
  for (let i = 0; i < 8; i++) await popup.keyboard.press("ArrowDown");
  await expect(selected(popup)).toHaveAccessibleName("Bug report");
  await popup.keyboard.press("ArrowLeft");
  await expect(status(popup)).toHaveText("Triage, folded, 2 prompts");
  await expect.poll(() => hints(popup)).toEqual(["→ ↵ unfold", "↑ ↓ move", "Esc close"]);
  expect(await listed(popup)).toContain("Triage2+");
  // ↓ from the folded header goes past its rows to the next header.
  await popup.keyboard.press("ArrowDown");
  await expect(status(popup)).toHaveText("Daily, open, 1 prompt");
  await popup.keyboard.press("ArrowDown");
  await expect(selected(popup)).toHaveAccessibleName("Standup notes, auto enter");
  for (let i = 0; i < 3; i++) await popup.keyboard.press("ArrowDown");
  await expect(selected(popup)).toHaveAccessibleName("Tone check");
  await popup.keyboard.press("ArrowDown");
  await expect(selected(popup)).toHaveAccessibleName("Pinned greeting");
  await popup.keyboard.press("ArrowUp");
  await expect(selected(popup)).toHaveAccessibleName("Tone check");
  await expect(status(popup)).toHaveText("7 prompts, 1 section folded");
});

test("stored folds survive a summon; folds under a query of terms are its own and forgotten", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await popup.getByRole("button", { name: "Locked", exact: true }).click();
  await expect(search(popup)).toBeFocused();
  expect(await popup.evaluate(() => localStorage.getItem("popupCollapsedPacks"))).toBe('["Locked"]');
  await popup.keyboard.press("Escape");
  await summonAgain(host, popup);
  await expect.poll(() => listed(popup)).toContain("Locked1+");

  // Terms only: the pack sections, all open, with folds of their own.
  await popup.keyboard.type("@w");
  await expect.poll(() => listed(popup)).toEqual([
    "Pinned1", "Pinned greeting",
    "Work4", "Review this diff", "Triage2", "Bug report", "Triage summary", "Daily1", "Standup notes, auto enter",
    "Writing3", "Polite email", "Tone check",
  ]);
  await popup.getByRole("button", { name: "Writing", exact: true }).click();
  await expect.poll(() => listed(popup)).toContain("Writing3+");
  expect(await popup.evaluate(() => localStorage.getItem("popupCollapsedPacks"))).toBe('["Locked"]');
  // Another set of terms starts open again.
  await popup.keyboard.type("r");
  await expect.poll(() => listed(popup)).toEqual(["Pinned1", "Pinned greeting", "Writing3", "Polite email", "Tone check"]);
  // Ctrl+→ unfolds everything; the stored folds are back without a query.
  await search(popup).fill("");
  await expect.poll(() => listed(popup)).toContain("Locked1+");
  await popup.keyboard.press("Control+ArrowRight");
  await expect.poll(() => listed(popup)).toContain("Locked1");
  expect(await popup.evaluate(() => localStorage.getItem("popupCollapsedPacks"))).toBe("[]");
});

test("slots: Ctrl+1 pastes the top-ranked prompt even below other sections; chips read Ctrl+1 and 2 to 5", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  const chip = (title: string) => option(popup, title).locator("kbd");
  await expect(chip("Pinned greeting")).toHaveText(["Ctrl", "1"]);
  await expect(chip("Review this diff")).toHaveText(["2"]);
  await expect(chip("Polite email")).toHaveText(["3"]);
  await expect(chip("Bug report")).toHaveText(["4"]);
  await expect(chip("Standup notes, auto enter")).toHaveText(["5"]);
  await expect(chip("Tone check")).toHaveCount(0);
  // With a query the slots follow the ranking.
  await popup.keyboard.type("review");
  await expect(option(popup, "Review this diff").locator("kbd")).toHaveText(["Ctrl", "1"]);
  await popup.keyboard.press("Control+2");
  await popup.clock.runFor(100);
  // The paste has reached the program once it hid the popup.
  await popupHidden(host);
  await host.advance(200);
  expect((await host.clipboard()).text).toBe("Check the tone of: ");
});

test("filter terms from tag chips and header buttons toggle, ignoring case", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.type("#REVIEW x");
  await expect(search(popup)).toHaveValue("#REVIEW x");
  await search(popup).fill("#REVIEW");
  await option(popup, "Review this diff").getByRole("button", { name: "Clear #review filter" }).click();
  await expect(search(popup)).toHaveValue("");
  await expect(search(popup)).toBeFocused();
  await option(popup, "Tone check").getByRole("button", { name: "Filter by #review" }).click();
  await expect(search(popup)).toHaveValue("#review ");
  await popup.getByRole("button", { name: "Filter by @Writing" }).click({ force: true });
  await expect(search(popup)).toHaveValue("#review @writing ");
  await expect(status(popup)).toHaveText("1 prompt matches");
  await popup.getByRole("button", { name: "Clear @Writing filter" }).click({ force: true });
  await expect(search(popup)).toHaveValue("#review ");
});

test("status and empty-list texts", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.type("zzz");
  await expect(popup.locator("[data-empty]")).toHaveText("No matches");
  await expect(status(popup)).toHaveText("No matches");
  await expect.poll(() => hints(popup)).toEqual(["Esc close"]);
  await host.setClipboard("some text");
  await popup.keyboard.press("Escape");
  await summonAgain(host, popup);
  await popup.keyboard.type("zzz");
  await expect(status(popup)).toHaveText("No matches — Ctrl+N saves the clipboard as a new prompt");
  await expect.poll(() => hints(popup)).toEqual(["Ctrl N new prompt", "Esc close"]);
  await search(popup).fill("#zzz");
  await expect(status(popup)).toHaveText("No matches — #tag, @pack and >group terms narrow the list; remove one to widen it");
  await search(popup).fill("e");
  await expect(status(popup)).toHaveText(/^\d+ prompts match$/);
});

test.describe("an empty library", () => {
  test.use({ hostOptions: { fixture: undefined } });
  test("says how to begin", async ({ host, windows, context }) => {
    await host.invoke("main", "save_snippets", { snippets: [] });
    const popup = await summonPopup(host, windows, context);
    await expect(status(popup)).toHaveText(
      "No prompts yet — copy some text and press Ctrl+N to save it as one, or choose Open Vellumo in the tray icon's menu to open the manager",
    );
    await expect.poll(() => hints(popup)).toEqual(["Esc close"]);
  });
});

test("footer hints at two widths", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  // The hints are laid out again after the resize or the change has been drawn.
  const narrow = { width: 300, height: POPUP_VIEWPORT.height };
  const wide = { width: 600, height: POPUP_VIEWPORT.height };
  await popup.setViewportSize(narrow);
  await expect.poll(() => hints(popup)).toEqual(["↵ paste", "Ctrl ↵ copy", "Esc close"]);
  await popup.setViewportSize(wide);
  await expect.poll(() => hints(popup)).toEqual(["↵ paste", "Ctrl ↵ copy", "Tab actions", "→ preview", "← fold", "Esc close"]);
  // An auto-enter prompt: "copy" needs a wider bar, the fold hint goes.
  await popup.keyboard.type("standup");
  await expect(selected(popup)).toHaveAccessibleName("Standup notes, auto enter");
  await expect.poll(() => hints(popup)).toEqual(["↵ paste and enter", "Ctrl ↵ copy", "Tab actions", "→ preview", "Esc close"]);
  await popup.setViewportSize(narrow);
  await expect.poll(() => hints(popup)).toEqual(["↵ paste and enter", "Esc close"]);
});

test("every summon shows the library as it stands: unchanged, then changed elsewhere", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.press("Escape");
  await summonAgain(host, popup);
  await expect(option(popup, "Review this diff")).toBeVisible();
  await expect(option(popup, "Bug report")).toBeVisible();
  const before = await status(popup).textContent();

  expect(await host.call("main", "delete_snippet", { id: "p-review" })).toHaveProperty("ok");
  await popup.keyboard.press("Escape");
  await summonAgain(host, popup);
  await expect(option(popup, "Review this diff")).toHaveCount(0);
  await expect(option(popup, "Bug report")).toBeVisible();
  await expect(status(popup)).not.toHaveText(before ?? "");
});
