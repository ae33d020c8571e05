// Keep-open, the actions panel with its pin limit, delete and undo.
import { test, expect } from "./harness";
import { notice, option, POPUP_LIBRARY, search, selected, snippetsFile, status, summonAgain, summonPopup, hints, popupHidden } from "./popup-kit";

test.use(POPUP_LIBRARY);
test.describe.configure({ timeout: 90_000 });

test("kept open: a paste leaves the list up, the next pick follows 300 ms later, Esc ends it", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  const keep = popup.getByRole("button", { name: "Keep open (Ctrl K)" });
  await expect(keep).toHaveAttribute("aria-pressed", "false");
  await popup.keyboard.press("Control+k");
  await expect(keep).toHaveAttribute("aria-pressed", "true");
  await expect(search(popup)).toBeFocused();
  await expect(status(popup)).toHaveText("Kept open, 9 prompts");
  expect((await hints(popup)).at(-1)).toBe("Ctrl K kept open");

  await popup.keyboard.type("loose");
  await popup.keyboard.press("Enter");
  await popup.clock.runFor(100);
  await expect(notice(popup)).toHaveText('Pasted "Loose note"');
  expect((await host.window("popup"))?.visible).toBe(true);
  await host.advance(200);
  expect((await host.effects()).keystrokes.at(-1)?.keys).toContain("+V");
  // Still picked: a second Enter is ignored until 300 ms have passed.
  await popup.keyboard.press("Enter");
  await popup.clock.runFor(100);
  expect((await snippetsFile(host)).find((s) => s.id === "p-loose")?.uses).toBe(1);
  await popup.clock.runFor(300);
  await popup.keyboard.press("Enter");
  await popup.clock.runFor(100);
  await expect.poll(async () => (await snippetsFile(host)).find((s) => s.id === "p-loose")?.uses).toBe(2);

  await popup.keyboard.press("Escape");
  await popupHidden(host);
  await summonAgain(host, popup);
  await expect(keep).toHaveAttribute("aria-pressed", "false");
});

test("actions panel: numbered items, the pin limit, unpin", async ({ host, windows, context }) => {
  // Four more pins make five.
  for (const id of ["p-review", "p-bug", "p-email", "p-tone"]) {
    await host.invoke("popup", "patch_snippet", { id, patch: { pinned: true } });
  }
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.type("standup");
  await popup.keyboard.press("Tab");
  const menu = popup.getByRole("menu", { name: "Actions for Standup notes" });
  await expect(menu.getByRole("menuitem")).toHaveText(["1Paste and enter", "2Copy only", "3Pin", "4Edit in manager", "5Delete"]);
  await expect(status(popup)).toHaveText("Actions for Standup notes");
  await expect.poll(() => hints(popup)).toEqual(["↵ run", "1-5 pick", "Esc back"]);
  const before = (await host.files())["snippets.json"];
  await popup.keyboard.press("3");
  await expect(menu.getByRole("alert")).toHaveText("Max 5 pins — unpin something first");
  expect((await host.files())["snippets.json"]).toBe(before);
  await popup.keyboard.press("Escape");
  await expect(menu).toBeHidden();
  await expect(search(popup)).toBeFocused();

  // Right-click opens the panel on that row; 3 unpins it and the selection follows it.
  await search(popup).fill("");
  await option(popup, "Tone check").first().click({ button: "right" });
  await expect(popup.getByRole("menu", { name: "Actions for Tone check" }).getByRole("menuitem", { name: "Unpin" })).toBeVisible();
  await popup.keyboard.press("3");
  await expect(popup.getByRole("menu")).toBeHidden();
  await expect.poll(async () => (await snippetsFile(host)).find((s) => s.id === "p-tone")?.pinned).toBe(false);
  await expect(selected(popup)).toHaveAccessibleName("Tone check");
});

test("delete and undo: U and Ctrl+Z while fresh, only Ctrl+Z after one summon, nothing after two", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.type("loose");
  await popup.keyboard.press("Tab");
  await popup.keyboard.press("5");
  const menu = popup.getByRole("menu", { name: "Actions for Loose note" });
  await expect(menu.getByRole("menuitem", { name: "Really delete?" })).toBeVisible();
  await expect(status(popup)).toHaveText("Really delete Loose note? Enter deletes it, Escape cancels");
  await popup.keyboard.press("Escape");
  await expect(menu.getByRole("menuitem", { name: "Delete", exact: true })).toBeVisible();
  await popup.keyboard.press("5");
  await popup.keyboard.press("Enter");
  await expect(notice(popup)).toContainText('Deleted "Loose note"');
  await expect.poll(async () => (await snippetsFile(host)).some((s) => s.id === "p-loose")).toBe(false);
  await search(popup).fill("");
  await expect(notice(popup).locator("kbd")).toHaveText(["U", "Ctrl", "Z"]);

  // One summon later the record is kept, but only Ctrl+Z undoes it.
  await popup.keyboard.press("Escape");
  await summonAgain(host, popup);
  await expect(notice(popup)).toContainText('Deleted "Loose note"');
  await expect(notice(popup).locator("kbd")).toHaveText(["Ctrl", "Z"]);
  await popup.keyboard.press("u");
  await expect(search(popup)).toHaveValue("u");
  await search(popup).fill("");
  await popup.keyboard.press("Control+z");
  await expect(notice(popup)).toHaveText('Restored "Loose note"');
  await expect.poll(async () => (await snippetsFile(host)).find((s) => s.id === "p-loose")?.title).toBe("Loose note");
  await expect(selected(popup)).toHaveAccessibleName("Loose note");

  // Deleted again: after two summons it is gone for good.
  await popup.keyboard.press("Tab");
  await popup.keyboard.press("5");
  await popup.keyboard.press("5");
  await expect.poll(async () => (await snippetsFile(host)).some((s) => s.id === "p-loose")).toBe(false);
  // The file is written before the page has the reply that closes the panel.
  await expect(popup.getByRole("menu")).toBeHidden();
  await popup.keyboard.press("Escape");
  await summonAgain(host, popup);
  await popup.keyboard.press("Escape");
  await summonAgain(host, popup);
  await expect(notice(popup)).toBeHidden();
  await popup.keyboard.press("Control+z");
  await popup.clock.runFor(100);
  expect((await snippetsFile(host)).some((s) => s.id === "p-loose")).toBe(false);
});

test("a Backspace after a delete lists the shorter query's matches in the library as it is now", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  // Each query is ranked once before the delete, as Backspace would find it again.
  await popup.keyboard.type("not");
  await expect(status(popup)).toHaveText("2 prompts match");
  await popup.keyboard.type("e");
  await expect(status(popup)).toHaveText("2 prompts match");
  await option(popup, "Loose note").click({ button: "right" });
  await popup.keyboard.press("5");
  await popup.keyboard.press("5");
  await expect(notice(popup)).toContainText('Deleted "Loose note"');
  await expect(popup.getByRole("menu")).toBeHidden();
  await search(popup).press("Backspace");
  await expect(search(popup)).toHaveValue("not");
  await expect(status(popup)).toHaveText("1 prompt matches");
  await expect(option(popup, "Loose note")).toHaveCount(0);
  await expect(option(popup, "Standup notes, auto enter")).toBeVisible();
});

test("the actions panel stands above the footer, whose hints are its keys; no hover card or viewer opens under it", async ({ host, windows, context }) => {
  await host.setClipboard("one line");
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.press("Tab");
  const menu = popup.getByRole("menu");
  await expect(menu).toBeVisible();
  const panel = (await menu.boundingBox())!;
  const footer = (await popup.locator("[data-footer]").boundingBox())!;
  expect(panel.y + panel.height).toBeLessThanOrEqual(footer.y);
  await expect.poll(() => hints(popup)).toEqual(["↵ run", "1-5 pick", "Esc back"]);
  // Each hint is what a person sees at its place, not the panel.
  for (const label of ["run", "pick", "back"]) {
    const box = (await popup.locator(`[data-footer] [data-hint="${label}"]`).boundingBox())!;
    const on = await popup.evaluate(([x, y]) => document.elementFromPoint(x!, y!)?.closest("[data-footer]") !== null, [box.x + box.width / 2, box.y + box.height / 2]);
    expect(on, label).toBe(true);
  }

  // The mouse rests on a row above the panel: no preview card.
  const row = (await popup.getByRole("option").first().boundingBox())!;
  await popup.mouse.move(row.x + 40, row.y + 10);
  await popup.mouse.move(row.x + 60, row.y + 12);
  await popup.clock.runFor(500);
  await expect(popup.getByRole("dialog", { name: "Preview" })).toHaveCount(0);
  // A click on the clipboard line opens no viewer over the panel.
  await popup.locator("#clipboard-line").getByRole("button", { name: "one line" }).click();
  await expect(popup.getByRole("region", { name: "Clipboard" })).toHaveCount(0);
  await expect(menu).toBeVisible();
});

// The notice takes its place between the list and the footer, so the list grows
// shorter under whatever it showed at its foot. A list at its end, or whose selected
// row is at its foot, keeps that row in view above the notice.
for (const how of ["scrolled to its end with the wheel", "its last row chosen with the keys"] as const) {
  test(`kept open, a paste's notice leaves the list's last row in view: ${how}`, async ({ host, windows, context }) => {
    for (let i = 0; i < 8; i++) {
      const snippet = { id: `p-more-${i}`, title: `More notes ${i}`, text: `Text ${i}.`, tags: [], pack: "Writing", group: "", configValues: {}, uses: 0, pinned: false, pinnedAt: 0 };
      await host.invoke("popup", "add_snippet", { snippet });
    }
    const popup = await summonPopup(host, windows, context);
    await popup.keyboard.press("Control+k");
    await expect(popup.getByRole("button", { name: "Keep open (Ctrl K)" })).toHaveAttribute("aria-pressed", "true");
    const list = popup.locator("#prompt-list");
    if (how === "scrolled to its end with the wheel") {
      const box = (await list.boundingBox())!;
      await popup.mouse.move(box.x + 40, box.y + 40);
      await popup.mouse.wheel(0, 5000);
    } else {
      // Up from the first row wraps to the last.
      await popup.keyboard.press("ArrowUp");
    }
    await expect.poll(() => list.evaluate((el) => el.scrollHeight - el.clientHeight - el.scrollTop)).toBeLessThanOrEqual(1);
    const last = popup.locator(`#${await popup.getByRole("option").last().getAttribute("id")}`);
    if (how === "its last row chosen with the keys") await expect(last).toHaveAttribute("aria-selected", "true");
    await expect(last).toBeInViewport({ ratio: 1 });

    await popup.keyboard.press("Enter");
    await popup.clock.runFor(100);
    await expect(notice(popup)).toHaveText(/^Pasted "/);
    // The row stands whole inside the list, above the notice.
    await expect.poll(async () => {
      const [row, shown, bar] = await Promise.all([last.boundingBox(), list.boundingBox(), notice(popup).boundingBox()]);
      return row!.y + row!.height <= Math.min(shown!.y + shown!.height, bar!.y) + 0.5;
    }).toBe(true);
  });
}

// The smallest popup at UI scale 125%: the delete's notice, two lines high, leaves the
// list room for a pack header or a row, not both. The row the selection is on shows
// whole, with no header held over it.
test("in the smallest popup at UI scale 125%, a delete's notice leaves the selected last row whole, no pack header over it", async ({ host, windows, context }) => {
  for (let i = 0; i < 8; i++) {
    const snippet = { id: `p-more-${i}`, title: `More notes ${i}`, text: `Text ${i}.`, tags: [], pack: "Writing", group: "Drafts", configValues: {}, uses: 0, pinned: false, pinnedAt: 0 };
    await host.invoke("popup", "add_snippet", { snippet });
  }
  await host.invoke("popup", "save_prefs", {
    prefs: { theme: "light", palette: "instrument", density: "comfortable", scale: "125", font: "system", codeFont: "cascadia" },
  });
  const popup = await summonPopup(host, windows, context);
  await popup.setViewportSize({ width: 400, height: 280 });
  // Up from the first row wraps to the last.
  await popup.keyboard.press("ArrowUp");
  await popup.keyboard.press("Tab");
  await popup.keyboard.press("5");
  await popup.keyboard.press("5");
  await expect(notice(popup)).toContainText("Deleted");
  await expect(popup.getByRole("menu")).toBeHidden();
  await expect
    .poll(() =>
      selected(popup).evaluate((row) => {
        const list = document.querySelector("#prompt-list")!.getBoundingClientRect();
        const box = row.getBoundingClientRect();
        const covered = [...document.querySelectorAll("#prompt-list [data-header]")].some((h) => {
          const r = h.getBoundingClientRect();
          return r.bottom > Math.max(box.top, list.top) + 0.5 && r.top < Math.min(box.bottom, list.bottom) - 0.5;
        });
        return { whole: box.top >= list.top - 0.5 && box.bottom <= list.bottom + 0.5, covered };
      }),
    )
    .toEqual({ whole: true, covered: false });
});
