// The manager while the data folder refuses saves, against the real native side: the
// folder is made to refuse by a folder standing where a save's temporary file goes.
import { mkdirSync, rmdirSync } from "node:fs";
import { join } from "node:path";
import type { Locator, Page, Request } from "@playwright/test";
import { test, expect } from "./harness";
import type { TestHost } from "./host";
import { storedLibrary } from "./manager-views";
import { openOnPrompt, shownAfterAnswer } from "./manager-kit";
import { retryDelay, SAVE_RETRY_MOST_MS } from "../../src/manager/store/library";

test.use({ hostOptions: { fixture: "manager-views" }, viewport: { width: 1100, height: 760 } });
test.describe.configure({ timeout: 180_000 });

function refuseSaves(host: TestHost): { stop(): void } {
  const blocker = join(host.dataDir, "snippets.json.tmp");
  mkdirSync(blocker);
  return { stop: () => rmdirSync(blocker) };
}

const failures = (main: Page): Locator =>
  main.locator("[data-sonner-toast]:not([data-removed='true'])").filter({ hasText: /^Couldn't save: / });

// The page's calls whose answers have not reached it yet. The host counts a call once it
// has answered it, and the answer reaches the page a moment later: a clock moved on
// before then would start the page's next wait that much later.
function answersOnTheirWay(main: Page): () => number {
  const open = new Set<Request>();
  main.on("request", (r) => void (new URL(r.url()).pathname === "/ipc" && open.add(r)));
  main.on("requestfinished", (r) => void open.delete(r));
  main.on("requestfailed", (r) => void open.delete(r));
  return () => open.size;
}

// The clock moved a second at a time, each step once the page holds every answer, until
// `done` holds, for at most `ms` of page time.
async function runUntil(main: Page, open: () => number, ms: number, done: () => Promise<boolean>): Promise<void> {
  const by = (await main.evaluate(() => Date.now())) + ms;
  await expect
    .poll(
      async () => {
        if (open() > 0) return false;
        if (await done()) return true;
        if ((await main.evaluate(() => Date.now())) >= by) return false;
        await main.clock.runFor(1_000);
        return false;
      },
      { timeout: 120_000 },
    )
    .toBe(true);
  await expect.poll(open).toBe(0);
}

// A move and a group's rename made while an edit's save fails (each queued behind the
// edit's retries, each refused itself) stay on the page and are stored, with the edit,
// once the folder takes writes again.
test("a reorder and a rename made while saves fail are in snippets.json once the folder is writable", async ({ host, windows, context }) => {
  const main = await openOnPrompt(host, windows, context, "m-standup");
  const refusing = refuseSaves(host);
  const title = main.getByRole("textbox", { name: "Title" });
  await title.press("End");
  await title.pressSequentially(" EDITED");
  await main.clock.runFor(600);
  await shownAfterAnswer(main, failures(main).first());

  // Write tests moves above Review this diff in the group Code.
  const tree = main.getByRole("tree", { name: "Library" });
  await tree.getByRole("treeitem", { name: /^Write tests/ }).focus();
  await main.keyboard.press("Alt+ArrowUp");
  await expect(main.getByText('Moved "Write tests" up')).toBeAttached();
  // The group Code is renamed Coding.
  await tree.getByRole("treeitem", { name: /^Code,/ }).click({ button: "right" });
  await main.getByRole("menuitem", { name: "Rename group" }).click();
  const field = main.getByRole("textbox", { name: "Rename group Code" });
  await field.fill("Coding");
  await field.press("Enter");
  await expect(tree.getByRole("treeitem", { name: /^Coding,/ })).toBeVisible();
  // A round of retries fails too: nothing is taken back.
  await main.clock.runFor(retryDelay(0));
  await expect(tree.getByRole("treeitem", { name: /^Coding,/ })).toBeVisible();
  const shown = await tree.getByRole("treeitem", { level: 3 }).evaluateAll((els) => els.map((el) => el.getAttribute("aria-label")));
  expect(shown.slice(0, 2)).toEqual(["Write tests", "Review this diff, pinned"]);
  expect((await storedLibrary(host)).map((p) => p.group)).toEqual(["Code", "Code", "", "", ""]);

  refusing.stop();
  // The prompts as stored, in stored order, with their groups and titles (the move
  // stores the library in the order the sidebar shows it).
  const stored = async () =>
    (await storedLibrary(host))
      .filter((p) => p.pack === "Work")
      .map((p) => `${p.id}:${p.group}:${p.title}`)
      .join(" | ");
  const want = "m-standup::Standup notes EDITED | m-tests:Coding:Write tests | m-review:Coding:Review this diff";
  // The next round of tries, the second, comes twice as long after the first.
  await main.clock.runFor(retryDelay(1));
  await expect.poll(stored, { timeout: 30_000 }).toBe(want);
  await expect(failures(main)).toHaveCount(0);
});

// A folder that stays read-only: the edit is tried again 5 s after the failure, then
// after twice as long each time, up to a minute; a try that fails as the one before
// reloads nothing and shows nothing, so the failure's toast, once closed, stays closed.
// Only a new failure, after a save that worked, shows one again.
test("retries back off, and a closed error toast stays closed until a new error", async ({ host, windows, context }) => {
  const main = await openOnPrompt(host, windows, context, "m-standup");
  const open = answersOnTheirWay(main);
  const calls = (command: string) => windows.calls("main").filter((c) => c.command === command).length;
  let refusing = refuseSaves(host);
  const title = main.getByRole("textbox", { name: "Title" });
  await title.press("End");
  await title.pressSequentially(" ONE");
  await main.clock.runFor(600);
  await shownAfterAnswer(main, failures(main).first());
  const reloads = calls("get_snippets");
  await failures(main).first().getByRole("button", { name: "Close toast" }).click();
  await expect(failures(main)).toHaveCount(0);

  // The page time of each try: the clock runs to a little before the try is due, then
  // a second at a time. A try is seen at the end of its step, and its answer may reach
  // the page a step later, so each wait is known to a few steps.
  const now = () => main.evaluate(() => Date.now());
  const wanted = [0, 1, 2, 3, 4, 5].map(retryDelay);
  expect(wanted).toEqual([5_000, 10_000, 20_000, 40_000, 60_000, 60_000]);
  const tries: number[] = [await now()];
  for (const wait of wanted) {
    const before = calls("update_snippet");
    await main.clock.runFor(wait - 1_500);
    await runUntil(main, open, 6_000, async () => calls("update_snippet") > before);
    tries.push(await now());
  }
  const waits = tries.slice(1).map((t, i) => t - tries[i]!);
  waits.forEach((wait, i) => {
    expect(wait, `waits ${waits.join(", ")}`).toBeGreaterThanOrEqual(wanted[i]! - 1_000);
    expect(wait, `waits ${waits.join(", ")}`).toBeLessThanOrEqual(wanted[i]! + 3_000);
  });
  expect(calls("get_snippets")).toBe(reloads);
  await expect(failures(main)).toHaveCount(0);
  await expect(main.getByRole("status").filter({ hasText: "Not saved" })).toBeAttached();

  // Writable: the next try stores the edit.
  refusing.stop();
  await main.clock.runFor(SAVE_RETRY_MOST_MS - 3_000);
  await runUntil(main, open, 6_000, async () => (await storedLibrary(host)).some((p) => p.title === "Standup notes ONE"));
  // Refusing again after that: a new failure, said again.
  refusing = refuseSaves(host);
  await title.pressSequentially(" TWO");
  await main.clock.runFor(600);
  await shownAfterAnswer(main, failures(main).first());
  refusing.stop();
});
