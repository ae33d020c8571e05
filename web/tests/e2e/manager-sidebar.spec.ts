// The library sidebar against the real native side: moving through the tree with the
// keyboard, selecting several prompts, arranging with Alt+Up/Down and by dragging,
// filtering within a pack, and the remembered width.
import { mkdirSync, rmdirSync } from "node:fs";
import { join } from "node:path";
import { test, expect } from "./harness";
import { library, menu, openManager, row, screenshot, shownAfterAnswer, toast, tree, pauseClockSoon } from "./manager-kit";
import { SAVE_RETRY_MS } from "../../src/manager/store/library";

test.use({ hostOptions: { fixture: "manager-library" } });
test.describe.configure({ timeout: 90_000 });

const focusedName = (page: import("@playwright/test").Page) =>
  page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? "");

// The middle of a tree row, where a person presses to drag it.
async function center(page: import("@playwright/test").Page, name: string) {
  const b = (await row(page, name).boundingBox())!;
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}

test("arrow keys walk the tree, fold and unfold, and Enter opens", async ({ host, windows }) => {
  const page = await openManager(host, windows);
  await row(page, "Home,").focus();
  const walk: [string, string][] = [
    ["ArrowDown", "Plan the week"],
    ["ArrowDown", "Lists, 1 prompt"],
    ["ArrowLeft", "Lists, 1 prompt"], // folds the open group
    ["ArrowDown", "My prompts, 1 prompt"],
    ["ArrowUp", "Lists, 1 prompt"],
    ["ArrowRight", "Lists, 1 prompt"], // unfolds
    ["ArrowRight", "Shopping list"],
    ["ArrowLeft", "Lists, 1 prompt"], // a prompt goes to its parent
    ["End", "Reply to a mail"],
    ["Home", "Home, 2 prompts, locked"],
  ];
  for (const [key, name] of walk) {
    await page.keyboard.press(key);
    expect(await focusedName(page), key).toBe(name);
  }
  await expect(row(page, "Lists,")).toHaveAttribute("aria-expanded", "true");
  // One row holds the tab stop.
  await expect(tree(page).locator('[role="treeitem"][tabindex="0"]')).toHaveCount(1);

  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await expect(row(page, "Plan the week")).toHaveAttribute("aria-selected", "true");
  await page.keyboard.press("Shift+F10");
  await expect(menu(page).getByText("Plan the week")).toBeVisible();
  await screenshot(page, "tree-keyboard-menu-light");
});

test("Ctrl and Shift clicks select several prompts; the menu acts on all of them", async ({ host, windows }) => {
  const page = await openManager(host, windows);
  await row(page, "Review this diff").click();
  await row(page, "Explain a function").click({ modifiers: ["Shift"] });
  await expect(tree(page).locator('[aria-selected="true"][role="treeitem"]')).toHaveCount(4);
  await row(page, "Standup notes").click({ modifiers: ["Control"] });
  await expect(tree(page).locator('[aria-selected="true"][role="treeitem"]')).toHaveCount(3);
  await row(page, "Quick note").click({ modifiers: ["Control"] });

  await row(page, "Quick note").click({ button: "right" });
  await menu(page).getByRole("menuitem", { name: "Add tag…" }).click();
  const input = page.getByRole("textbox", { name: "Tag name — Enter to add" });
  await expect(input).toBeFocused();
  await input.fill("Ship It!");
  await input.press("Enter");
  await expect(toast(page, "Tagged 4 with #shipit")).toBeVisible();
  await expect.poll(async () => (await library(host)).filter((p) => p.tags.includes("shipit")).map((p) => p.id)).toEqual([
    "w1",
    "w3",
    "w4",
    "m1",
  ]);
});

test("Alt+Down under Most used switches to Custom and stores the order shown", async ({ host, windows }) => {
  const page = await openManager(host, windows);
  // The tree fills once the library's answer is in: its first prompt row is awaited.
  const firstShown = () =>
    tree(page)
      .getByRole("treeitem", { level: 2 })
      .or(tree(page).getByRole("treeitem", { level: 3 }))
      .evaluateAll((els) => els.slice(0, 1).map((el) => el.getAttribute("aria-label") ?? ""));
  await expect.poll(firstShown).toEqual(["Plan the week"]);

  // Alt+Up on a pack's first prompt does not leave the pack.
  await row(page, "Review this diff").focus();
  await page.keyboard.press("Alt+ArrowUp");
  await expect(page.getByText('"Review this diff" is already at the top')).toBeAttached();

  await page.keyboard.press("Alt+ArrowDown");
  await expect(toast(page, 'Sorting is now "Custom" — switch back under list view options')).toBeVisible();
  await expect(page.getByRole("button", { name: "Display options: packs, Custom" })).toBeVisible();
  await expect.poll(async () => (await library(host)).map((p) => p.id)).toEqual([
    "h1",
    "h2",
    "m1",
    "w2",
    "w1",
    "w3",
    "w4",
    "w5",
  ]);
  await expect(page.getByText('Moved "Review this diff" down')).toBeAttached();

  // A group swaps with its neighbour, and a pack with the next pack.
  await row(page, "Docs,").focus();
  await page.keyboard.press("Alt+ArrowDown");
  await expect.poll(async () => (await library(host)).slice(3).map((p) => p.id)).toEqual(["w2", "w1", "w5", "w3", "w4"]);
  await row(page, "Home,").focus();
  await page.keyboard.press("Alt+ArrowUp");
  await expect(page.getByText('"Home" is already at the top')).toBeAttached();
  await row(page, "Work,").focus();
  await page.keyboard.press("Alt+ArrowUp");
  const packs = tree(page).getByRole("treeitem", { level: 1 });

  await expect(packs.nth(1)).toHaveAccessibleName(/^Work,/);
  await expect(packs.nth(2)).toHaveAccessibleName(/^My prompts,/);
  await expect.poll(async () => JSON.parse((await host.files())["config.json"]!).packsArranged).toBe(true);
});

// Two presses while the first move's save has not answered: the second works on the
// order the first stored, not on the one shown until the switch to Custom.
test("two Alt+Down presses within one save's round trip move the prompt two places", async ({ host, windows }) => {
  const page = await openManager(host, windows);
  await page.getByRole("button", { name: /^Display options/ }).click();
  await menu(page).getByRole("menuitemradio", { name: "One list" }).click();
  let letGo = () => {};
  const gate = new Promise<void>((open) => (letGo = open));
  let held = 0;
  await page.route("**/ipc", async (route) => {
    if (!/"cmd":"save_snippets"/.test(route.request().postData() ?? "") || held++ > 0) return route.continue();
    const response = await route.fetch();
    await gate;
    await route.fulfill({ response });
  });

  await row(page, "Review this diff").focus();
  await page.keyboard.press("Alt+ArrowDown");
  await expect.poll(() => held).toBe(1);
  await page.keyboard.press("Alt+ArrowDown");
  letGo();
  await expect.poll(async () => (await library(host)).map((p) => p.id).slice(0, 3)).toEqual(["h1", "w2", "w1"]);
  await expect(page.getByRole("button", { name: "Display options: one list, Custom" })).toBeVisible();
  await expect
    .poll(() =>
      tree(page)
        .getByRole("treeitem")
        .evaluateAll((els) => els.slice(0, 3).map((el) => (el.getAttribute("aria-label") ?? "").split(",")[0])),
    )
    .toEqual(["Plan the week", "Standup notes", "Review this diff"]);
});

test("a prompt is dragged only after a still press of 180 ms, onto an unlocked pack or group", async ({ host, windows, context }) => {
  const page = await openManager(host, windows, { context });
  // The page clock stands still from here, so a press lasts the clock's steps alone and
  // a slow machine cannot stretch a quick click into a hold.
  await pauseClockSoon(page);
  const from = await center(page, "Quick note");

  // A quick click selects and never drags.
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.clock.runFor(150);
  await page.mouse.up();
  await expect(row(page, "Quick note")).toHaveAttribute("aria-selected", "true");

  // Moving 7 pixels within the hold is no drag either.
  await page.mouse.down();
  await page.mouse.move(from.x + 7, from.y);
  await page.clock.runFor(200);
  const mail = await center(page, "Mail,");
  await page.mouse.move(mail.x, mail.y, { steps: 4 });
  await page.mouse.up();
  await page.clock.runFor(100);
  expect((await library(host)).find((p) => p.id === "m1")?.pack).toBe("");

  // A locked pack is no target.
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.clock.runFor(200);
  const home = await center(page, "Home,");
  await page.mouse.move(home.x, home.y, { steps: 4 });
  await page.mouse.up();
  await page.clock.runFor(100);
  expect((await library(host)).find((p) => p.id === "m1")?.pack).toBe("");

  // Held still, then dropped on the group Mail of Work.
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.clock.runFor(200);
  await page.mouse.move(mail.x, mail.y, { steps: 4 });
  await expect(page.getByText("Quick note", { exact: true }).last()).toBeVisible();
  await screenshot(page, "drag-light");
  await page.mouse.up();
  await shownAfterAnswer(page, toast(page, 'Moved "Quick note" to "Work" › "Mail"'));
  await expect.poll(async () => (await library(host)).find((p) => p.id === "m1")).toMatchObject({ pack: "Work", group: "Mail" });
});

test("typing a tag while a pack's overview shows filters inside it and offers the rest", async ({ host, windows }) => {
  const page = await openManager(host, windows);
  await row(page, "Work,").click();
  const filter = page.getByRole("textbox", { name: "Filter prompts" });
  await filter.fill("#pla");
  await expect(page.getByText("1 in Work")).toBeVisible();
  await page.getByRole("button", { name: "1 more elsewhere" }).click();
  await expect(page.getByText("2 matches in 2 packs")).toBeVisible();
  await expect(row(page, "Home, 1 of 2 prompts")).toBeVisible();
  await filter.press("Escape");
  await expect(filter).toHaveValue("");
});

test("the sidebar's width follows its edge and the keys, and is remembered", async ({ host, windows }) => {
  const page = await openManager(host, windows);
  const edge = page.getByRole("separator", { name: "Resize sidebar" });
  const start = Number(await edge.getAttribute("aria-valuenow"));
  await edge.focus();
  await page.keyboard.press("ArrowRight");
  await expect(edge).toHaveAttribute("aria-valuenow", String(start + 16));
  await page.keyboard.press("Shift+ArrowLeft");
  await expect(edge).toHaveAttribute("aria-valuenow", String(start + 16 - 64));
  expect(await page.evaluate(() => localStorage.getItem("sidebarWidth"))).toBe(String(start + 16 - 64));
  await page.keyboard.press("Home");
  await expect(edge).toHaveAttribute("aria-valuenow", await edge.getAttribute("aria-valuemin") ?? "");

  const b = (await edge.boundingBox())!;
  await page.mouse.move(b.x + b.width / 2, b.y + 200);
  await page.mouse.down();
  await page.mouse.move(b.x + b.width / 2 + 100, b.y + 200, { steps: 5 });
  await page.mouse.up();
  const dragged = Number(await edge.getAttribute("aria-valuenow"));
  expect(dragged).toBeGreaterThan(200);
  expect(await page.evaluate(() => localStorage.getItem("sidebarWidth"))).toBe(String(dragged));

  await edge.dblclick();
  expect(await page.evaluate(() => localStorage.getItem("sidebarWidth"))).toBeNull();
  await page.reload();
  await expect(page.getByRole("separator", { name: "Resize sidebar" })).toHaveAttribute("aria-valuenow", String(start));
});

test("after a drop on another row, the next click on a prompt selects it", async ({ host, windows, context }) => {
  const page = await openManager(host, windows, { context });
  await pauseClockSoon(page);
  const from = await center(page, "Quick note");
  const mail = await center(page, "Mail,");
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.clock.runFor(200);
  await page.mouse.move(mail.x, mail.y, { steps: 4 });
  await page.mouse.up();
  await shownAfterAnswer(page, toast(page, 'Moved "Quick note" to "Work" › "Mail"'));

  // The release's click went to the tree, not to the dragged row; the next one is a click.
  await row(page, "Plan the week").click();
  await expect(row(page, "Plan the week")).toHaveAttribute("aria-selected", "true");
});

test("Alt+Down in Custom order keeps each group where the tree shows it, wherever storage holds its prompts", async ({
  host,
  windows,
}) => {
  // Docs keeps one prompt before Mail's and gets one at the end of the stored list.
  await host.invoke("popup", "delete_snippet", { id: "w4" });
  const late = { id: "d2", title: "Draft a changelog", text: "x", tags: [], pack: "Work", group: "Docs", uses: 0, pinned: false, pinnedAt: 0, configValues: {} };
  await host.invoke("popup", "add_snippet", { snippet: late });
  const page = await openManager(host, windows);
  await page.getByRole("button", { name: /^Display options/ }).click();
  await menu(page).getByRole("menuitemradio", { name: /^Custom/ }).click();
  await expect(page.getByRole("button", { name: "Display options: packs, Custom" })).toBeVisible();
  const groupRows = () =>
    tree(page).locator('[role="treeitem"][aria-level="2"][aria-expanded]').evaluateAll((els) => els.map((el) => el.getAttribute("aria-label")));

  expect(await groupRows()).toEqual(["Lists, 1 prompt", "Docs, 2 prompts", "Mail, 1 prompt"]);
  await row(page, "Write release notes").focus();
  await page.keyboard.press("Alt+ArrowDown");
  await expect(page.getByText('Moved "Write release notes" down')).toBeAttached();
  // The library as shown, pack by pack, with the prompt placed after its neighbour.
  await expect.poll(async () => (await library(host)).map((p) => p.id)).toEqual(["h1", "h2", "m1", "w1", "w2", "d2", "w3", "w5"]);
  expect(await groupRows()).toEqual(["Lists, 1 prompt", "Docs, 2 prompts", "Mail, 1 prompt"]);
});

test("a Shift-click range takes the rows shown, not the prompts of a folded group", async ({ host, windows }) => {
  const page = await openManager(host, windows);
  await row(page, "Docs,").focus();
  await page.keyboard.press("ArrowLeft");
  await expect(row(page, "Docs,")).toHaveAttribute("aria-expanded", "false");

  await row(page, "Review this diff").click();
  await row(page, "Reply to a mail").click({ modifiers: ["Shift"] });
  await expect(tree(page).locator('[aria-selected="true"][role="treeitem"]')).toHaveCount(3);
  await row(page, "Reply to a mail").click({ button: "right" });
  await expect(menu(page).getByText("3 prompts", { exact: true })).toBeVisible();
  await expect(menu(page).getByRole("menuitem", { name: "Delete 3 prompts…" })).toBeVisible();
});

// The move is kept as a typed edit is: shown, and stored by the next try once the
// folder takes writes again.
test("a move whose save fails stays, and is stored once the folder is writable", async ({ host, windows, context }) => {
  const page = await openManager(host, windows, { context });
  await pauseClockSoon(page);
  // The save's temporary file cannot be made: its name is taken by a folder.
  const blocker = join(host.dataDir, "snippets.json.tmp");
  mkdirSync(blocker);
  const before = (await library(host)).map((p) => p.id);
  await row(page, "Review this diff").focus();
  await page.keyboard.press("Alt+ArrowDown");
  await shownAfterAnswer(page, toast(page, /^Couldn't save: .+/));
  await expect(page.getByRole("button", { name: "Display options: packs, Custom" })).toBeVisible();
  expect((await library(host)).map((p) => p.id)).toEqual(before);

  rmdirSync(blocker);
  await page.clock.runFor(SAVE_RETRY_MS);
  await expect.poll(async () => (await library(host)).map((p) => p.id).join(" ")).toContain("w2 w1");
});

test("a move with nowhere to go is greyed in the menu: Move up on the first pack and on a pack's first prompt", async ({ host, windows }) => {
  const page = await openManager(host, windows);
  const item = (name: string) => menu(page).getByRole("menuitem", { name, exact: true });
  const first = tree(page).getByRole("treeitem").first();
  for (const target of [first, row(page, "Review this diff")]) {
    await target.click({ button: "right" });
    await expect(item("Move up")).toHaveAttribute("aria-disabled", "true");
    await expect(item("Move down")).not.toHaveAttribute("aria-disabled", "true");
    await page.keyboard.press("Escape");
    await expect(page.getByRole("menu")).toHaveCount(0);
  }
  // The next prompt of the pack can go up.
  await row(page, "Standup notes").click({ button: "right" });
  await expect(item("Move up")).not.toHaveAttribute("aria-disabled", "true");
});

// The filter keeps what it found from key to key (a longer query looks among the last
// matches, a query typed again takes its kept ones): typed in a burst and taken back,
// each query shows its own rows, counts and marks, and the editor beside it keeps its
// edit and the selected row all along.
test("a filter typed and taken back in bursts shows each query's rows and marks; the editor keeps its edit", async ({
  host,
  windows,
  context,
}) => {
  const page = await openManager(host, windows, { context, edit: "w2" });
  const title = page.getByRole("textbox", { name: "Title" });
  await title.press("End");
  await title.pressSequentially(" draft");
  const filter = page.getByRole("textbox", { name: "Filter prompts" });
  const prompts = tree(page).locator('[role="treeitem"][data-key^="snip:"]');
  const steps: [keys: string, status: string | null, rows: string[], marks: string[]][] = [
    ["notes", "2 matches in 1 pack", ["Standup notes", "Write release notes"], ["notes", "notes"]],
    ["Backspace", "3 matches in 2 packs", ["Quick note", "Standup notes", "Write release notes"], ["note", "note", "note"]],
    ["Backspace Backspace", "3 matches in 2 packs", ["Quick note", "Standup notes", "Write release notes"], ["no", "no", "no"]],
    ["tes", "2 matches in 1 pack", ["Standup notes", "Write release notes"], ["notes", "notes"]],
    ["x", "No matches", [], []],
    ["Backspace Backspace Backspace Backspace", "3 matches in 2 packs", ["Quick note", "Standup notes", "Write release notes"], ["no", "no", "no"]],
    ["Backspace Backspace", null, ["Review this diff", "Standup notes", "Write release notes"], []],
  ];
  await filter.click();
  for (const [keys, status, rows, marks] of steps) {
    for (const key of keys.split(" ")) {
      if (key.length > 1 && key[0] === key[0]!.toUpperCase()) await page.keyboard.press(key);
      else await page.keyboard.type(key);
    }
    if (status) await expect(page.getByText(status, { exact: true })).toBeVisible();
    else await expect(page.getByText(/match/)).toHaveCount(0);
    if (status) {
      await expect(prompts).toHaveCount(rows.length);
      for (const [i, name] of rows.entries()) await expect(prompts.nth(i)).toHaveAccessibleName(new RegExp(`^${name}`));
    } else for (const name of rows) await expect(row(page, name)).toBeVisible();
    await expect(tree(page).locator("[data-match]")).toHaveText(marks);
  }
  await expect(filter).toHaveValue("");
  await expect(row(page, "Standup notes")).toHaveAttribute("aria-selected", "true");
  await expect(title).toHaveValue("Standup notes draft");
});
