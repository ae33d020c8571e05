// The prompt editor and the overviews of the manager page against the real native side.
import { mkdirSync, rmdirSync } from "node:fs";
import { join } from "node:path";
import type { BrowserContext, Page } from "@playwright/test";
import { test, expect, type Windows } from "./harness";
import type { TestHost } from "./host";
import { storedLibrary, type StoredPrompt } from "./manager-views";
import { openOnPrompt, screenshot, shownAfterAnswer } from "./manager-kit";
import { shootBothModes } from "./screens";
import { KEYS_QUIET_MS } from "../../src/manager/sidebar/afterTypedKeys";
import { SAVE_RETRY_MS } from "../../src/manager/prompts/keptEdits";
import { retryDelay } from "../../src/manager/store/library";

test.use({ hostOptions: { fixture: "manager-views" }, viewport: { width: 1100, height: 760 } });
// Each test drives a whole page against its own host; on a busy machine that takes a while.
test.describe.configure({ timeout: 120_000 });

async function stored(host: TestHost, id: string): Promise<StoredPrompt> {
  const prompt = (await storedLibrary(host)).find((p) => p.id === id);
  if (!prompt) throw new Error(`no prompt ${id} in snippets.json`);
  return prompt;
}

const START = new Date("2026-12-14T09:00:00Z").getTime();

// The manager opened on a prompt, with the page's timers on the test's clock, which
// stands still from then on.
const openOn = (host: TestHost, windows: Windows, context: BrowserContext, id: string): Promise<Page> =>
  openOnPrompt(host, windows, context, id, START);

test.describe("editor", () => {
  test("saves 600 ms after the last change, an empty title as (untitled), and at once when another prompt opens", async ({ host, windows, context }) => {
    const main = await openOn(host, windows, context, "m-standup");
    const title = main.getByRole("textbox", { name: "Title" });
    await expect(title).toHaveValue("Standup notes");

    await title.press("End");
    await title.pressSequentially(" today");
    await main.clock.runFor(400);
    await title.pressSequentially("!");
    await main.clock.runFor(599);
    expect((await stored(host, "m-standup")).title).toBe("Standup notes");
    await expect(main.getByText("Saving…")).toBeVisible();
    await main.clock.runFor(1);
    await expect.poll(async () => (await stored(host, "m-standup")).title).toBe("Standup notes today!");
    await expect(main.getByRole("status").filter({ hasText: "Saved" })).toBeAttached();

    // A title of more than 40 characters is its own tooltip, from the pause on: a shown
    // tooltip changed at every key is laid out and drawn again each time.
    const long = "Standup notes today, for the whole team at once";
    await title.fill(long);
    await expect(title).not.toHaveAttribute("title");
    await main.clock.runFor(600);
    await expect(title).toHaveAttribute("title", long);

    await title.fill("");
    await main.clock.runFor(600);
    await expect.poll(async () => (await stored(host, "m-standup")).title).toBe("(untitled)");
    await expect(title).toHaveValue("");

    // Typed, and another prompt opened before the 600 ms are up.
    await title.fill("Standup");
    await host.showManager({ edit: "m-letter" });
    await expect(title).toHaveValue("Thank-you letter");
    await expect.poll(async () => (await stored(host, "m-standup")).title).toBe("Standup");
  });

  test("the text: saved 600 ms after the last key, grown with its lines, a placeholder put in at the caret", async ({ host, windows, context }) => {
    const main = await openOn(host, windows, context, "m-standup");
    const text = main.getByRole("textbox", { name: "Prompt text" });
    const before = "Yesterday I finished the {{task}}.\nToday: {plan}";
    await expect(text).toHaveValue(before);

    await text.press("ControlOrMeta+End");
    await text.pressSequentially(" and {date}");
    // A short text's placeholders follow every key.
    await expect(main.getByTitle("{date} is filled in when pasting")).toBeVisible();
    await main.clock.runFor(599);
    expect((await stored(host, "m-standup")).text).toBe(before);
    await main.clock.runFor(1);
    await expect.poll(async () => (await stored(host, "m-standup")).text).toBe(`${before} and {date}`);

    // The caret at the start of the last line: the placeholder goes there, the typed text stays.
    await text.press("Home");
    await text.pressSequentially("Then ");
    await main.getByRole("button", { name: "Insert a placeholder" }).click();
    await main.getByRole("menuitem", { name: "{time}" }).click();
    await expect(text).toHaveValue("Yesterday I finished the {{task}}.\nThen {time}Today: {plan} and {date}");
    await main.getByRole("button", { name: "Remove {date} from the text" }).click();
    await main.clock.runFor(600);
    await expect.poll(async () => (await stored(host, "m-standup")).text).toBe(
      "Yesterday I finished the {{task}}.\nThen {time}Today: {plan} and",
    );

    // 4 lines at least, 10 at most, and back.
    const height = async () => (await text.boundingBox())!.height;
    await text.fill("one line");
    const four = await height();
    await text.fill("1\n2\n3\n4\n5\n6");
    const six = await height();
    expect(six).toBeGreaterThan(four);
    await text.press("ControlOrMeta+End");
    await text.pressSequentially("\n7");
    expect(await height()).toBeGreaterThan(six);
    await text.pressSequentially("\n8\n9\n10\n11\n12");
    const ten = await height();
    await text.pressSequentially("\n13");
    expect(await height()).toBe(ten);
    await text.fill("one line");
    expect(await height()).toBe(four);
  });

  test("a long text: its placeholders worked out at the pause, the whole text saved", async ({ host, windows, context }) => {
    const main = await openOn(host, windows, context, "m-standup");
    const text = main.getByRole("textbox", { name: "Prompt text" });
    const long = `${"word ".repeat(5_000)}{clipboard}`;
    await text.fill(long);
    // A text that turns long is worked out once, as it is then.
    await expect(main.getByTitle("{clipboard} is filled in when pasting")).toBeVisible();
    await expect(main.getByTitle("{plan} asks for a value before pasting")).toHaveCount(0);
    await text.press("ControlOrMeta+End");
    await text.pressSequentially(" {date}");
    // Until the pause the chips are those of the text at the last pause, marked as such.
    await expect(main.getByTitle("{date} is filled in when pasting")).toHaveCount(0);
    await expect(main.locator('section[aria-busy="true"]')).toHaveCount(1);
    await main.clock.runFor(600);
    await expect(main.locator('section[aria-busy="true"]')).toHaveCount(0);
    await expect(main.getByTitle("{clipboard} is filled in when pasting")).toBeVisible();
    await expect(main.getByTitle("{date} is filled in when pasting")).toBeVisible();
    await expect(main.getByTitle("{plan} asks for a value before pasting")).toHaveCount(0);
    await expect.poll(async () => (await stored(host, "m-standup")).text).toBe(`${long} {date}`);
  });

  test("a long text's chips are never those of a text gone from the field, and a copy is named after the text as it is", async ({ host, windows, context }) => {
    const main = await openOn(host, windows, context, "m-standup");
    const text = main.getByRole("textbox", { name: "Prompt text" });
    const chip = (name: string) => main.getByTitle(`{${name}} asks for a value before pasting`);
    const words = "word ".repeat(5_000);
    await text.fill(`${words}{alpha}`);
    await main.clock.runFor(600);
    await expect(chip("alpha")).toBeVisible();
    // Short again, then long again: the chips follow the text, not the long text of before.
    await text.fill("{beta}");
    await expect(chip("beta")).toBeVisible();
    await text.fill(`${words}{gamma}`);
    await expect(chip("gamma")).toBeVisible();
    await expect(chip("alpha")).toHaveCount(0);

    // {gamma_2} typed, and the copy button pressed before the pause: the copy it
    // inserts is one the text does not hold yet.
    await text.press("ControlOrMeta+End");
    await text.pressSequentially(" {gamma_2}");
    await main.getByRole("button", { name: /^Insert \{gamma_\d\}$/ }).click();
    await expect(text).toHaveValue(`${words}{gamma} {gamma_2}{gamma_3}`);
  });

  test("the insert menu closes when Tab takes the focus out of it, and leaves the keys of the title alone", async ({ host, windows, context }) => {
    const main = await openOn(host, windows, context, "m-standup");
    const title = main.getByRole("textbox", { name: "Title" });
    await main.getByRole("button", { name: "Insert a placeholder" }).click();
    await expect(main.getByPlaceholder("name — Enter inserts it")).toBeFocused();
    await main.keyboard.press("Tab");
    await expect(main.getByRole("menu")).toHaveCount(0);

    // Open again, and the focus put into the title without a click: the menu closes,
    // and Home reaches the field.
    await main.getByRole("button", { name: "Insert a placeholder" }).click();
    await expect(main.getByRole("menu")).toBeVisible();
    await title.focus();
    await expect(main.getByRole("menu")).toHaveCount(0);
    await main.keyboard.press("End");
    await main.keyboard.press("Home");
    await main.keyboard.type("A ");
    await expect(title).toHaveValue("A Standup notes");
  });

  test("tags: normalised, reported when reshaped, removed from their chip", async ({ host, windows, context }) => {
    const main = await openOn(host, windows, context, "m-standup");
    const add = main.getByRole("combobox", { name: "Add a tag" });
    await add.pressSequentially("Code Review");
    await add.press("Enter");
    // Toasts appear on the page's next timer turn.
    await main.clock.runFor(1);
    await expect(main.getByText("Added #codereview")).toBeVisible();
    await add.pressSequentially("plan");
    await add.press("Enter");
    await main.getByRole("button", { name: "Remove #meta" }).click();
    await expect(add).toHaveValue("");
    await main.clock.runFor(600);
    await expect.poll(async () => (await stored(host, "m-standup")).tags).toEqual(["codereview", "plan"]);
    await expect(main.getByText("Added #plan")).toHaveCount(0);
  });

  test("placeholders: values saved, copies and names inserted, tokens removed with their values", async ({ host, windows, context }) => {
    const main = await openOn(host, windows, context, "m-standup");
    const text = main.getByRole("textbox", { name: "Prompt text" });
    await expect(main.getByTitle("{plan} asks for a value before pasting")).toBeVisible();
    await expect(main.getByTitle("{{task}} pastes the value saved here without asking")).toBeVisible();

    await main.getByRole("textbox", { name: "Value for {{task}}" }).fill("migration");
    await main.getByRole("button", { name: "Insert {plan_2}" }).click();
    await expect(text).toHaveValue("Yesterday I finished the {{task}}.\nToday: {plan}{plan_2}");

    await main.getByRole("button", { name: "Insert a placeholder" }).click();
    const name = main.getByPlaceholder("name — Enter inserts it");
    await name.fill("{{My Param}}");
    await name.press("Enter");
    await main.clock.runFor(1);
    await expect(main.getByText("Inserted {{my_param}}")).toBeVisible();
    await expect(text).toHaveValue(/\{plan_2\}\{\{my_param\}\}$/);

    await main.getByRole("button", { name: "Insert a placeholder" }).click();
    await name.fill("123");
    await name.press("Enter");
    await main.clock.runFor(1);
    await expect(main.getByText("A name is lowercase letters, digits and _, not starting with a digit")).toBeVisible();

    await main.clock.runFor(600);
    await expect.poll(async () => (await stored(host, "m-standup")).configValues).toEqual({ task: "migration" });

    // The value of a parameter that left the text is not saved again.
    await main.getByRole("button", { name: "Remove {{task}} from the text" }).click();
    await main.clock.runFor(600);
    await expect.poll(async () => (await stored(host, "m-standup")).text).not.toContain("{{task}}");
    expect((await stored(host, "m-standup")).configValues).toEqual({});

    await text.fill("Hello {Topic} and {2x}");
    await expect(main.getByText("{Topic}, {2x} are plain text: a field name is lowercase letters, digits and _, not starting with a digit")).toBeVisible();
  });
});

test("copy: the clipboard filled in, fill-in fields left and counted, from the editor and from a card", async ({ host, windows, context }) => {
  const main = await openOn(host, windows, context, "m-standup");
  await host.setClipboard("the diff");
  const copy = main.getByRole("button", { name: "Copy prompt" });
  await expect(copy).toHaveAttribute("title", "Copy, with the clipboard filled in (fill-in fields stay as typed)");
  await copy.click();
  await expect.poll(async () => (await host.clipboard()).text).toBe("Yesterday I finished the {task}.\nToday: {plan}");
  await shownAfterAnswer(main, main.getByText('Copied "Standup notes"; fill in 2 fields where you paste it'));
  await expect(copy).toHaveText("Copied");
  await main.clock.runFor(1_200);
  await expect(copy).toHaveText("Copy");

  await host.setClipboard("the diff");
  await main.getByRole("navigation", { name: "Place" }).getByRole("button", { name: "Work" }).click();
  await main.getByRole("button", { name: "Copy Review this diff" }).click();
  await expect.poll(async () => (await host.clipboard()).text).toBe("Review the diff below for {focus}.\n\nthe diff");
  await shownAfterAnswer(main, main.getByText('Copied "Review this diff"; fill in 1 field where you paste it'));
});

test.describe("overview", () => {
  test("a pack, its groups and one group as cards; a card opens its prompt", async ({ host, windows, context }) => {
    const main = await openOn(host, windows, context, "m-review");
    await shootBothModes(main, "manager-editor");

    await main.getByRole("navigation", { name: "Place" }).getByRole("button", { name: "Work" }).click();
    const pack = main.getByRole("region", { name: "Work", exact: true });
    await expect(pack.getByRole("button", { name: "New prompt in Work" })).toBeVisible();
    const code = pack.getByRole("region", { name: "Work › Code" });
    await expect(code.getByRole("button", { name: "Review this diff, pinned" })).toBeVisible();
    await expect(code.getByRole("button", { name: "Write tests", exact: true })).toBeVisible();
    await expect(pack.getByRole("button", { name: "Standup notes", exact: true })).toBeVisible();
    await shootBothModes(main, "manager-overview");

    await code.getByTitle("Code — click shows only this group, double-click renames, right-click for actions").click();
    const group = main.getByRole("region", { name: "Work › Code" });
    await expect(group.getByRole("button", { name: "New prompt in Work › Code" })).toBeVisible();
    await expect(group.getByRole("button", { name: "Standup notes", exact: true })).toHaveCount(0);

    await group.getByRole("button", { name: "Write tests", exact: true }).click();
    await expect(main.getByRole("textbox", { name: "Title" })).toHaveValue("Write tests");
  });

  test("a locked pack offers no new prompt", async ({ host, windows, context }) => {
    const main = await openOn(host, windows, context, "m-old");
    await main.getByRole("navigation", { name: "Place" }).getByRole("button", { name: "Archive" }).click();
    const pack = main.getByRole("region", { name: "Archive" });
    await expect(pack.getByLabel("locked")).toBeVisible();
    await expect(pack.getByRole("button", { name: /^New prompt/ })).toHaveCount(0);
  });
});

test("a failed save keeps the tags as typed, and the next change saves them", async ({ host, windows, context }) => {
  const main = await openOn(host, windows, context, "m-standup");
  // The save's temporary file cannot be made: its name is taken by a folder.
  const blocker = join(host.dataDir, "snippets.json.tmp");
  mkdirSync(blocker);
  const add = main.getByRole("combobox", { name: "Add a tag" });
  await add.pressSequentially("plan");
  await add.press("Enter");
  await main.clock.runFor(600);
  await shownAfterAnswer(main, main.getByText(/^Couldn't save: .+/));
  await expect(main.getByTitle("#meta", { exact: true })).toBeVisible();
  await expect(main.getByTitle("#plan", { exact: true })).toBeVisible();
  expect((await stored(host, "m-standup")).tags).toEqual(["meta"]);

  rmdirSync(blocker);
  await main.getByRole("textbox", { name: "Title" }).pressSequentially("!");
  await main.clock.runFor(600);
  await expect.poll(async () => (await stored(host, "m-standup")).tags).toEqual(["meta", "plan"]);
});

// Where the line holds them, the name and what it does share it; in the smallest window,
// at either UI scale, what it does goes under the name whole, each of its lines starting
// where the name does, rather than leaving its last words on a line of their own.
for (const scale of ["100", "125"]) {
  test(`Auto enter and what it does: one line where it fits, the explanation under the name in the smallest window, at UI scale ${scale}%`, async ({
    host,
    windows,
    context,
  }) => {
    await host.invoke("popup", "save_prefs", {
      prefs: { theme: "light", palette: "instrument", density: "comfortable", scale, font: "system", codeFont: "cascadia" },
    });
    const main = await openOn(host, windows, context, "m-standup");
    const label = main.locator("label").filter({ has: main.getByRole("switch", { name: "Auto enter" }) });
    await expect(label).toContainText("Auto enter · presses Enter after the popup pastes it");
    // The lines the name and the explanation are drawn on.
    const lines = () =>
      label.evaluate((el) => {
        const rects = (node: Node) => {
          const range = document.createRange();
          range.selectNodeContents(node);
          return [...range.getClientRects()].filter((r) => r.width >= 1).map((r) => ({ left: r.left, top: r.top, bottom: r.bottom }));
        };
        const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
        const pieces: Node[] = [];
        for (let node = walk.nextNode(); node; node = walk.nextNode()) if (node.textContent?.trim()) pieces.push(node);
        const name = pieces.filter((n) => n.textContent!.includes("Auto enter")).flatMap(rects);
        const hint = pieces.filter((n) => n.textContent!.includes("presses")).flatMap(rects);
        return { name, hint };
      });
    const wide = await lines();
    expect(wide.name).toHaveLength(1);
    expect(wide.hint).toHaveLength(1);
    expect(Math.abs(wide.hint[0]!.bottom - wide.name[0]!.bottom)).toBeLessThan(2);

    await main.setViewportSize({ width: 560, height: 420 });
    await expect.poll(async () => (await lines()).hint[0]!.top).toBeGreaterThanOrEqual((await lines()).name[0]!.bottom - 1);
    const narrow = await lines();
    expect(narrow.name).toHaveLength(1);
    for (const line of narrow.hint) expect(Math.abs(line.left - narrow.name[0]!.left)).toBeLessThan(2);
  });
}

// In the smallest window the title shows whole beside the save mark at either UI scale,
// the mark telling a save done there too.
for (const scale of ["100", "125"]) {
  test(`in the smallest window at UI scale ${scale}% the title shows whole beside the save mark`, async ({ host, windows, context }) => {
    await host.invoke("popup", "save_prefs", {
      prefs: { theme: "light", palette: "instrument", density: "comfortable", scale, font: "system", codeFont: "cascadia" },
    });
    const main = await openOn(host, windows, context, "m-standup");
    await main.setViewportSize({ width: 560, height: 420 });
    const title = main.getByRole("textbox", { name: "Title" });
    const cut = () => title.evaluate((el) => el.scrollWidth - el.clientWidth);
    await expect.poll(cut).toBeLessThanOrEqual(0);
    await title.press("End");
    await title.pressSequentially("!");
    await main.clock.runFor(600);
    await expect(main.getByRole("status").filter({ hasText: "Saved" })).toBeAttached();
    await expect(main.locator("[data-prompt-editor] svg.text-success")).toBeVisible();
    expect(await cut()).toBeLessThanOrEqual(0);
  });
}

// A long pack name and a prompt pasted often, in the smallest window at 125%: the
// count of uses is left out, the place gives way (its name ends in "…", still
// readable), and nothing of the header runs over another.
test("in the smallest window at UI scale 125% the editor's header keeps its parts apart", async ({ host, windows, context }) => {
  await host.invoke("popup", "save_prefs", {
    prefs: { theme: "dark", palette: "instrument", density: "comfortable", scale: "125", font: "system", codeFont: "cascadia" },
  });
  await host.invoke("popup", "rename_pack", { from: "Work", to: "Claude Code prompts" });
  const { snippets, revision } = (await host.invoke("popup", "get_snippets")) as { snippets: StoredPrompt[]; revision: number };
  await host.invoke("popup", "save_snippets", {
    snippets: snippets.map((p) => (p.id === "m-standup" ? { ...p, uses: 141 } : p)),
    baseRevision: revision,
  });
  const main = await openOn(host, windows, context, "m-standup");
  await main.setViewportSize({ width: 560, height: 420 });
  const header = main.getByRole("navigation", { name: "Place" }).locator("..");
  const parts = [
    main.getByRole("navigation", { name: "Place" }).getByRole("button", { name: "Claude Code prompts" }),
    main.getByRole("button", { name: "Move to another pack or group" }),
    main.getByRole("button", { name: "Pin", exact: true }),
    main.getByRole("button", { name: "Prompt actions" }),
  ];
  await expect
    .poll(async () => {
      const boxes = await Promise.all(parts.map((p) => p.boundingBox()));
      return boxes.every((b, i) => b !== null && (i === 0 || b.x >= boxes[i - 1]!.x + boxes[i - 1]!.width - 0.5));
    })
    .toBe(true);
  await expect(header.getByText("Used 141×")).toBeHidden();
  const name = parts[0]!.locator("bdi");
  expect(await name.evaluate((el) => el.scrollWidth > el.clientWidth)).toBe(true);
  expect((await name.boundingBox())!.width).toBeGreaterThan(80);
  await screenshot(main, "editor-header-125-smallest");

  // The pack's overview: its buttons go under its heading, which keeps the width of
  // the view for the name.
  await parts[0]!.click();
  const heading = main.getByRole("heading", { name: /^Claude Code prompts/, level: 2 });
  await expect(heading).toBeVisible();
  const newPrompt = main.getByRole("button", { name: /^New prompt/ }).first();
  expect((await newPrompt.boundingBox())!.y).toBeGreaterThan((await heading.boundingBox())!.y + 10);
  expect((await heading.boundingBox())!.width).toBeGreaterThan(200);
  await screenshot(main, "overview-125-smallest");
});

// WebKitGTK hands the page a click before keys typed ahead of it that it still queues:
// here the keys come after the click, as they do there. They land in the title, and the
// switch saves them with it.
test("keys that arrive after a click on another prompt still reach the edit the switch saves", async ({ host, windows, context }) => {
  const main = await openOn(host, windows, context, "m-standup");
  const title = main.getByRole("textbox", { name: "Title" });
  await title.press("End");
  await title.pressSequentially(" QUIC");
  await main.getByRole("treeitem", { name: /^Thank-you letter/ }).click();
  await main.keyboard.type("KSWITCH-A");
  await expect(title).toHaveValue("Standup notes QUICKSWITCH-A");
  await main.clock.runFor(KEYS_QUIET_MS);
  await expect(title).toHaveValue("Thank-you letter");
  await expect(main.getByRole("treeitem", { name: /^Thank-you letter/ })).toBeFocused();
  await expect.poll(async () => (await stored(host, "m-standup")).title).toBe("Standup notes QUICKSWITCH-A");
});

// The data folder refuses saves for a while: each try fails with the same sentence,
// shown once; the edit is tried again on its own, open in the editor or kept after a
// switch (its row marked), and lands once the folder takes writes again, its toast and
// marks gone with the failure.
test("a failing save says so once, is tried again on its own, and lands once the folder is writable", async ({ host, windows, context }) => {
  const main = await openOn(host, windows, context, "m-standup");
  const title = main.getByRole("textbox", { name: "Title" });
  const failures = main.locator("[data-sonner-toast]:not([data-removed='true'])").filter({ hasText: /^Couldn't save: / });
  const unsaved = main.getByRole("status").filter({ hasText: "Not saved" });
  // A toast goes on the page's next frames: the clock moves a step at a time.
  const noFailures = () =>
    expect
      .poll(async () => {
        await main.clock.runFor(20);
        return failures.count();
      })
      .toBe(0);
  // The folder writable again, the edit is stored by the next try, with the clock
  // moving a second at a time (a try still on its way plans the next one when it
  // answers), for at most the first two waits between tries.
  const landsOnItsOwn = async (text: string) => {
    const by = (await main.evaluate(() => Date.now())) + retryDelay(0) + retryDelay(1);
    await expect
      .poll(
        async () => {
          const title = (await stored(host, "m-standup")).title;
          if (title !== text && (await main.evaluate(() => Date.now())) < by) await main.clock.runFor(1_000);
          return title;
        },
        { timeout: 60_000 },
      )
      .toBe(text);
  };
  const blocker = join(host.dataDir, "snippets.json.tmp");
  mkdirSync(blocker);
  await title.press("End");
  await title.pressSequentially(" ONE");
  await main.clock.runFor(600);
  await shownAfterAnswer(main, failures.first());
  await title.pressSequentially(" TWO");
  await main.clock.runFor(600);
  await main.clock.runFor(SAVE_RETRY_MS);
  await expect(unsaved).toBeAttached();
  await expect(failures).toHaveCount(1);

  rmdirSync(blocker);
  await landsOnItsOwn("Standup notes ONE TWO");
  await noFailures();
  await expect(unsaved).toHaveCount(0);

  // Failing again, and left for another prompt: the row says the edit waits.
  mkdirSync(blocker);
  await title.pressSequentially(" THREE");
  await main.clock.runFor(600);
  await shownAfterAnswer(main, failures.first());
  await main.getByRole("treeitem", { name: /^Thank-you letter/ }).click();
  await main.clock.runFor(KEYS_QUIET_MS);
  await expect(title).toHaveValue("Thank-you letter");
  const standup = main.getByRole("treeitem", { name: /^Standup notes/ });
  await expect(standup).toHaveAttribute("aria-label", /, edit not saved/);
  await main.clock.runFor(SAVE_RETRY_MS);
  await expect(failures).toHaveCount(1);
  await expect(standup).toHaveAttribute("aria-label", /, edit not saved/);

  rmdirSync(blocker);
  await landsOnItsOwn("Standup notes ONE TWO THREE");
  await noFailures();
  await expect(standup).toHaveAttribute("aria-label", "Standup notes ONE TWO THREE");
});

// An edit whose save fails stays in the editor, marked "Not saved", across a switch to
// another prompt and a Quit; once the data folder takes writes again, the Quit saves
// it before the program ends.
test("an edit whose save failed is kept, shown unsaved, across a switch and a Quit, and saved by the next Quit", async ({ host, windows, context }) => {
  const main = await openOn(host, windows, context, "m-standup");
  const title = main.getByRole("textbox", { name: "Title" });
  const unsaved = main.getByRole("status").filter({ hasText: "Not saved" });
  // The save's temporary file cannot be made: its name is taken by a folder.
  const blocker = join(host.dataDir, "snippets.json.tmp");
  mkdirSync(blocker);
  await title.press("End");
  await title.pressSequentially(" RO-EDIT-ONE");
  await main.clock.runFor(600);
  await shownAfterAnswer(main, main.getByText(/^Couldn't save: .+/));
  await expect(unsaved).toBeAttached();
  await expect(main.locator("[aria-hidden]").getByText("Not saved", { exact: true })).toBeVisible();

  // Another prompt clicked in the sidebar, and back: the edit is still there, unsaved.
  await main.getByRole("treeitem", { name: /^Thank-you letter/ }).click();
  // The switch waits for keys still on their way (none here).
  await main.clock.runFor(KEYS_QUIET_MS);
  await expect(title).toHaveValue("Thank-you letter");
  await main.getByRole("treeitem", { name: /^Standup notes/ }).click();
  await expect(title).toHaveValue("Standup notes RO-EDIT-ONE");
  await expect(unsaved).toBeAttached();
  expect((await stored(host, "m-standup")).title).toBe("Standup notes");

  // Quit while the folder still refuses: the program stays, the page says why.
  await host.trayClick("quit");
  await shownAfterAnswer(main, main.getByText(/^Vellumo didn't quit: an edit couldn't be saved \(.+\)$/));
  await expect.poll(() => windows.calls("main").map((c) => c.command)).toContain("cancel_quit");
  await host.advance(1_500);
  expect(windows.calls("main").map((c) => c.command)).not.toContain("quit_now");
  expect((await host.effects()).windows.find((w) => w.label === "main")?.visible).toBe(true);
  await expect(title).toHaveValue("Standup notes RO-EDIT-ONE");

  // The folder writable again: Quit saves the edit, then asks the program to end.
  rmdirSync(blocker);
  let quitAsked = false;
  await main.route("**/ipc", async (route) => {
    if (!/"cmd":"quit_now"/.test(route.request().postData() ?? "")) return route.continue();
    // Kept from the program, which would end: only that it was asked matters here.
    quitAsked = true;
    await route.abort();
  });
  await host.trayClick("quit");
  await expect.poll(() => quitAsked).toBe(true);
  expect((await stored(host, "m-standup")).title).toBe("Standup notes RO-EDIT-ONE");
});

test.describe("overview", () => {
  test("a failed clipboard read keeps the cards' last known text", async ({ host, windows, context }) => {
    await host.setClipboard("a patch from yesterday");
    const main = await openOn(host, windows, context, "m-review");
    await main.getByRole("navigation", { name: "Place" }).getByRole("button", { name: "Work" }).click();
    const card = main.getByRole("button", { name: "Review this diff, pinned" });
    await expect(card).toContainText("a patch from yesterday");

    let failed = false;
    await main.route("**/ipc", async (route) => {
      if (!/"cmd":"get_clipboard_text"/.test(route.request().postData() ?? "")) return route.continue();
      // The page's call never gets an answer: the read fails on the page's side.
      await route.abort();
      failed = true;
    });
    await host.setClipboard("something else");
    await main.evaluate(() => window.dispatchEvent(new Event("focus")));
    await expect.poll(() => failed).toBe(true);
    await main.clock.runFor(1);
    await expect(card).toContainText("a patch from yesterday");
  });

  test("while filtering, each grid of a pack's overview has its own note", async ({ host, windows, context }) => {
    const main = await openOn(host, windows, context, "m-review");
    await main.getByRole("navigation", { name: "Place" }).getByRole("button", { name: "Work" }).click();
    await main.getByRole("textbox", { name: "Filter prompts" }).fill("the");
    const pack = main.getByRole("region", { name: "Work", exact: true });
    await expect(pack.getByRole("status").filter({ hasText: "match the filter" })).toHaveText([
      "1 of 1 match the filter",
      "1 of 2 match the filter",
    ]);
    await expect(pack.getByRole("region", { name: "Work › Code" }).getByRole("status")).toHaveText("1 of 2 match the filter");
    await main.getByRole("textbox", { name: "Filter prompts" }).fill("nothing like it");
    await expect(pack.getByRole("status")).toHaveText("None of the 3 prompts here match the filter");
  });
});

test("the Move to menu and a delete confirmation, light and dark", async ({ host, windows, context }) => {
  const main = await openOn(host, windows, context, "m-standup");
  await main.getByRole("button", { name: "Move to another pack or group" }).click();
  const menu = main.getByRole("menu").first();
  await expect(menu.getByRole("menuitem", { name: "🔒 Archive" })).toHaveAttribute("aria-disabled", "true");
  await menu.getByRole("menuitem", { name: "Work" }).hover();
  await expect(main.getByRole("menuitemradio", { name: "No group" })).toHaveAttribute("aria-checked", "true");
  await shootBothModes(main, "manager-move-to-menu");
  await main.keyboard.press("Escape");
  await expect(main.getByRole("menu")).toHaveCount(0);

  await main.getByRole("button", { name: "Prompt actions" }).click();
  await main.getByRole("menuitem", { name: "Delete…" }).click();
  const dialog = main.getByRole("dialog");
  await expect(dialog.getByText('Delete "Standup notes"?')).toBeVisible();
  await expect(dialog.getByText("Undo stays on offer for a moment afterwards.")).toBeVisible();
  await shootBothModes(main, "manager-delete-confirm");
  await dialog.getByRole("button", { name: "Cancel" }).click();
  expect((await storedLibrary(host)).map((p) => p.id)).toContain("m-standup");
});

for (const scale of ["100", "125"]) {
test(`at the window's smallest size, at UI scale ${scale}%, the Tags and Placeholders headings wrap their notes under their start`, async ({ host, windows, context }) => {
  await host.invoke("popup", "save_prefs", {
    prefs: { theme: "dark", palette: "instrument", density: "comfortable", scale, font: "system", codeFont: "cascadia" },
  });
  const main = await openOn(host, windows, context, "m-review");
  await main.setViewportSize({ width: 560, height: 420 });
  await expect.poll(() => main.evaluate(() => document.documentElement.style.fontSize)).toBe(`${(16 * Number(scale)) / 100}px`);
  for (const name of ["Tags", "Placeholders"]) {
    const heading = main.getByRole("heading", { name: new RegExp(`^${name}`) });
    await heading.scrollIntoViewIfNeeded();
    // The note's lines, from the heading's left edge: a line after the first starts
    // there, not hanging beside the name.
    const lines = await heading.evaluate((h) => {
      const left = h.getBoundingClientRect().left;
      return [...h.lastElementChild!.getClientRects()].map((r) => ({ left: Math.round(r.left - left), height: Math.round(r.height) }));
    });
    const line = Math.round(await heading.evaluate((h) => parseFloat(getComputedStyle(h.lastElementChild!).lineHeight)));
    expect(lines[0]!.height, name).toBeLessThanOrEqual(line);
    for (const next of lines.slice(1)) expect(next.left, name).toBe(0);
    // No word left alone on the note's last line.
    const words = await heading.evaluate((h) => {
      const range = document.createRange();
      range.selectNodeContents(h.lastElementChild!);
      const rects = [...range.getClientRects()];
      const last = rects.at(-1)!;
      return rects.filter((r) => Math.abs(r.top - last.top) < 2).reduce((w, r) => w + r.width, 0) / last.height;
    });
    expect(words, name).toBeGreaterThan(3);
    await screenshot(main, `editor-${name.toLowerCase()}-heading-${scale}-smallest`);
  }
});
}
