// Importing packs in the manager against the real native side: the review of what a
// file or the clipboard holds, and the one save that adds the chosen prompts.
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { test, expect } from "./harness";
import { openSettings, storedLibrary } from "./manager-views";
import { screenshot } from "./manager-kit";
import { shootBothModes } from "./screens";

test.use({ hostOptions: { fixture: "manager-views" }, viewport: { width: 1100, height: 900 } });
// Each test drives a whole page against its own host; on a busy machine that takes a while.
test.describe.configure({ timeout: 120_000 });

async function importFrom(main: Page, source: "From clipboard" | "From file…"): Promise<void> {
  await main.getByRole("region", { name: "Backup and import" }).getByRole("button", { name: "Import…" }).click();
  await main.getByRole("menuitem", { name: source }).click();
}

test("a fenced pack from a file, through the open dialog, lands in one save", async ({ host, windows }) => {
  const main = await openSettings(host, windows);
  const file = join(host.dataRoot, "team.json");
  const pack = {
    name: "Team",
    prompts: [
      { title: "Retro", text: "What went well in {sprint}?", tags: ["Meta"], group: "Rituals" },
      { title: "Kick-off", text: "Goals for {{quarter}}", tags: [] },
    ],
  };
  writeFileSync(file, "```json\n" + JSON.stringify(pack, null, 2) + "\n```\n");
  await host.scriptDialog("open", { path: file });
  await importFrom(main, "From file…");

  const packs = main.getByRole("region", { name: "Packs" });
  await expect(packs.getByText("2 prompts", { exact: true })).toBeVisible();
  await expect(packs.getByRole("textbox", { name: "as pack:" })).toHaveValue("Team");
  await expect(packs.getByRole("checkbox", { name: "Retro" })).toBeChecked();
  await expect(packs.getByTitle("Group: Rituals")).toBeVisible();
  await packs.getByRole("button", { name: "Add 2 prompts" }).click();
  await expect(main.getByText("Imported 2 prompts")).toBeVisible();
  await expect(packs.getByRole("button", { name: /^Add \d+ prompt/ })).toHaveCount(0);

  const added = (await storedLibrary(host)).filter((p) => p.pack === "Team");
  expect(added.map((p) => [p.title, p.group, p.tags])).toEqual([
    ["Retro", "Rituals", ["meta"]],
    ["Kick-off", "", []],
  ]);
});

test("a bare list with a duplicate and hidden characters: marked, left out by default, taken by hand", async ({ host, windows }) => {
  const main = await openSettings(host, windows);
  const file = join(host.dataRoot, "list.json");
  writeFileSync(
    file,
    JSON.stringify([
      { title: "Review this diff", text: "Review the diff below for {focus}.\n\n{clipboard}" },
      { title: "Sum\u200bmary", text: "Summarise {clipboard}" },
      { title: "Translate", text: "Translate into {language}" },
    ]),
  );
  await host.scriptDialog("open", { path: file });
  await importFrom(main, "From file…");

  const packs = main.getByRole("region", { name: "Packs" });
  await expect(packs.getByText("3 prompts (1 already in library) (1 with hidden text)")).toBeVisible();
  await expect(packs.getByRole("textbox", { name: "as pack:" })).toHaveValue("Imported");
  await expect(packs.getByRole("checkbox", { name: "Review this diff" })).not.toBeChecked();
  const hidden = packs.getByRole("checkbox", { name: "Sum\u200bmary" });
  await expect(hidden).not.toBeChecked();
  await expect(hidden.getByTitle("1 invisible character: they don't show here, but whatever you paste into receives them")).toHaveText(
    "hidden text",
  );
  await expect(packs.getByRole("button", { name: "Add 1 prompt" })).toBeVisible();
  await shootBothModes(main, "manager-import-review");

  await packs.getByRole("button", { name: "All" }).click();
  await expect(packs.getByRole("button", { name: "Add 3 prompts" })).toBeVisible();
  await packs.getByRole("button", { name: "Only new" }).click();
  await expect(packs.getByRole("button", { name: "Add 2 prompts" })).toBeVisible();
  await hidden.press("Space");
  await expect(hidden).not.toBeChecked();
  await packs.getByRole("button", { name: "Add 1 prompt" }).click();
  await expect(main.getByText("Imported 1 prompt", { exact: true })).toBeVisible();
  expect((await storedLibrary(host)).filter((p) => p.pack === "Imported").map((p) => p.title)).toEqual(["Translate"]);
});

test("a locked target pack, named in other capitals, is refused before anything is written", async ({ host, windows }) => {
  const main = await openSettings(host, windows);
  await host.setClipboard(JSON.stringify({ name: "archive", prompts: [{ title: "Old", text: "x" }] }));
  await importFrom(main, "From clipboard");
  const packs = main.getByRole("region", { name: "Packs" });
  const before = await host.files();

  await packs.getByRole("button", { name: "Add 1 prompt" }).click();
  await expect(main.getByText('Pack "Archive" is locked — pick another name')).toBeVisible();
  expect(await host.files()).toEqual(before);
  // Blanks around the name are no way past the lock.
  await packs.getByRole("textbox", { name: "as pack:" }).fill(" archive ");
  await packs.getByRole("button", { name: "Add 1 prompt" }).click();
  // Refused again: the same sentence takes the place of the one showing.
  await expect(main.getByText('Pack "Archive" is locked — pick another name')).toHaveCount(1);
  await expect(main.getByText(/^Imported/)).toHaveCount(0);
  expect(await host.files()).toEqual(before);

  await packs.getByRole("textbox", { name: "as pack:" }).fill("Fresh");
  await packs.getByRole("button", { name: "Add 1 prompt" }).click();
  await expect(main.getByText("Imported 1 prompt", { exact: true })).toBeVisible();
  expect((await storedLibrary(host)).filter((p) => p.pack === "Fresh").map((p) => p.title)).toEqual(["Old"]);
});

test("text that is not a pack says why and can be corrected in place", async ({ host, windows }) => {
  const main = await openSettings(host, windows);
  await host.setClipboard('{"name": "X", "prompts": [ {"title": "A", "text": "a"} ');
  await importFrom(main, "From clipboard");
  const packs = main.getByRole("region", { name: "Packs" });
  await expect(packs.getByRole("alert")).toHaveText(/^Can't import: the JSON is malformed near character \d+ — if this text was copied/);
  const source = packs.getByRole("textbox", { name: "Pack JSON" });
  await source.fill('{"name": "X", "prompts": [ {"title": "A", "text": "a"} ]}');
  await packs.getByRole("button", { name: "Retry" }).click();
  await expect(packs.getByRole("checkbox", { name: "A" })).toBeChecked();
  await packs.getByRole("button", { name: "Cancel" }).click();
  await expect(packs.getByRole("checkbox", { name: "A" })).toHaveCount(0);
});

test("a pack of thousands of prompts: the review draws the rows in view, and every row can be reached and taken", async ({ host, windows }) => {
  const main = await openSettings(host, windows);
  const count = 3_000;
  const prompts = Array.from({ length: count }, (_, i) => ({ title: `Bulk ${i + 1}`, text: `Body of prompt ${i + 1}` }));
  await host.setClipboard(JSON.stringify({ name: "Bulk", prompts }));
  await importFrom(main, "From clipboard");

  const packs = main.getByRole("region", { name: "Packs" });
  await expect(packs.getByText("3,000 prompts", { exact: true })).toBeVisible();
  await expect(packs.getByRole("button", { name: "Add 3000 prompts" })).toBeVisible();
  const drawn = await packs.getByRole("checkbox").count();
  expect(drawn).toBeGreaterThan(0);
  expect(drawn).toBeLessThan(100);

  // The last row scrolled into view, and left out by hand.
  const last = packs.getByRole("checkbox", { name: `Bulk ${count}`, exact: true });
  await packs.getByRole("checkbox", { name: "Bulk 1", exact: true }).evaluate((el) => el.closest(".overflow-y-auto")!.scrollTo({ top: 1e7 }));
  await expect(last).toBeVisible();
  await last.click();
  await expect(last).not.toBeChecked();
  await packs.getByRole("button", { name: "Add 2999 prompts" }).click();
  await expect(main.getByText("Imported 2999 prompts")).toBeVisible();
  const added = (await storedLibrary(host)).filter((p) => p.pack === "Bulk");
  expect(added).toHaveLength(2999);
  expect(added.map((p) => p.title)).not.toContain(`Bulk ${count}`);
});

// The library cut short beside a Starter pack file of 14 prompts: the program starts
// empty and keeps a copy of the file, which the notice names. A prompt added to
// Starter rewrites starter.json with that prompt alone; importing the copy the notice
// names brings the 14 back.
test.describe("a library cut short beside a pack file", () => {
  test.use({ hostOptions: { fixture: "damaged-library-packs" } });

  // snippets.json cut short in its tenth record beside a Starter pack file of 14: the
  // nine whole records and the five prompts only the pack file still has come back,
  // and the notice says so; a prompt added afterwards keeps all 14 in the file.
  test("the library comes back from the records read whole and the pack file, and the notice says so", async ({ host, windows }) => {
    const file = join(host.dataDir, "packs", "starter.json");
    const { notices } = await host.effects();
    expect(notices).toEqual([
      {
        kind: "library-recovered",
        message: expect.stringContaining(`14 prompts came back: 9 read whole from the moved file and 5 from ${file}.`),
      },
    ]);
    const titles = Array.from({ length: 14 }, (_, i) => `Starter ${i + 1}`);
    expect((await storedLibrary(host)).map((p) => p.title)).toEqual(titles);
    const snippet = { id: "added-1", title: "Added after", text: "new", tags: [], pack: "Starter", group: "", configValues: {}, uses: 0, pinned: false, pinnedAt: 0 };
    await host.invoke("popup", "add_snippet", { snippet });
    expect(JSON.parse((await host.files())["packs/starter.json"]!).prompts.map((p: { title: string }) => p.title)).toEqual([
      ...titles,
      "Added after",
    ]);
  });

  // In the smallest window at 125 %, beside another notice, the long notice shows its
  // first lines, neither over the other nor over the view, and "Read all" opens it whole.
  test("the recovery notice can be read whole in the smallest window at 125 %", async ({ host, windows }) => {
    await host.invoke("popup", "save_prefs", {
      prefs: { theme: "dark", palette: "instrument", density: "comfortable", scale: "125", font: "system", codeFont: "cascadia" },
    });
    const page = await openSettings(host, windows);
    await page.setViewportSize({ width: 560, height: 400 });
    await expect.poll(() => page.evaluate(() => document.documentElement.style.fontSize)).toBe("20px");
    // A second notice: a new pack's file cannot be made (a file stands where the
    // packs folder goes).
    const packs = join(host.dataDir, "packs");
    rmSync(packs, { recursive: true, force: true });
    writeFileSync(packs, "");
    await host.invoke("popup", "add_pack", { name: "Spare" });
    // The pass over the pack files could not write starter.json either: that notice
    // is closed, and the two others stay.
    const failed = page.locator("[data-sonner-toast]").filter({ hasText: /^Couldn't write 1 pack file/ });
    await failed.getByRole("button", { name: "Close toast" }).click();
    await expect(failed).toHaveCount(0);
    const recovered = page.locator("[data-sonner-toast]").filter({ hasText: /^Your prompt library couldn't be read/ });
    const other = page.locator("[data-sonner-toast]").filter({ hasText: /created, but its file couldn't be written/ });
    await expect(recovered).toBeVisible();
    await expect(other).toBeVisible();
    await expect.poll(() => page.evaluate(() => document.getAnimations().length)).toBe(0);
    await screenshot(page, "notice-recovered-560x400-125");
    const [a, b] = [(await recovered.boundingBox())!, (await other.boundingBox())!];
    expect(a.y + a.height <= b.y || b.y + b.height <= a.y).toBe(true);

    await recovered.getByRole("button", { name: "Read all" }).click();
    const whole = page.getByRole("dialog", { name: "Notice" });
    const raised = host.eventsNamed("notice").map((e) => e.payload as { kind: string; message: string });
    await expect(whole).toContainText(raised.find((n) => n.kind === "library-recovered")!.message);
    await screenshot(page, "notice-recovered-whole-560x400-125");
    await whole.getByRole("button", { name: "Close" }).click();
    await expect(recovered).toBeVisible();
  });
});
