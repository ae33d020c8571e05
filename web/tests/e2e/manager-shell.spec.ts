// The manager page's data flow against the real native side: start-up, the write
// queue and its revisions, refusals, failed saves and the quit hand-shake.
import { mkdirSync, readFileSync, rmdirSync, rmSync, writeFileSync } from "node:fs";
import { SAVE_RETRY_MS } from "../../src/manager/store/library";
import { join } from "node:path";
import { test, expect, type Windows } from "./harness";
import type { TestHost } from "./host";
import { library, menu, openManager, row, screenshot, shownAfterAnswer, toast, pauseClockSoon } from "./manager-kit";

test.use({ hostOptions: { fixture: "manager-library" } });
// Each test starts a host and a browser page; the machine may be shared.
test.describe.configure({ timeout: 90_000 });

const STALE = "The library changed meanwhile — reloaded it; please redo that change";

test("start-up sweeps untouched drafts out of the stored library", async ({ host, windows }) => {
  const draft = { id: "draft", title: "New prompt", text: "  ", tags: [], pack: "Work", group: "", uses: 0, pinned: false, pinnedAt: 0, configValues: {} };
  await host.invoke("popup", "add_snippet", { snippet: draft });
  expect((await library(host)).map((p) => p.id)).toContain("draft");

  const page = await openManager(host, windows);
  await expect(row(page, "Review this diff")).toBeVisible();
  await expect.poll(async () => (await library(host)).map((p) => p.id)).not.toContain("draft");
  await expect(row(page, "New prompt")).toHaveCount(0);
  expect(await library(host)).toHaveLength(8);
});

// Opens the manager over the notices its start raised (two at least), each shown.
async function openShowingStartNotices(host: TestHost, windows: Windows) {
  const raised = host.eventsNamed("notice").map((e) => (e.payload as { message: string }).message);
  expect(raised.length).toBeGreaterThanOrEqual(2);
  const page = await openManager(host, windows);
  for (const message of raised) await expect(toast(page, message)).toBeVisible();
  return { page, raised };
}

test.describe("with unreadable files at start", () => {
  test.use({ hostOptions: { fixture: "manager-broken" } });

  test("notices raised before the page loaded are shown in the order raised", async ({ host, windows }) => {
    const { page, raised } = await openShowingStartNotices(host, windows);
    // Sonner numbers its toasts from the newest (0): the first raised has the highest.
    const shown = await page.locator("[data-sonner-toast]").evaluateAll((els) =>
      els
        .map((el) => ({ index: Number(el.getAttribute("data-index")), text: el.textContent ?? "" }))
        .sort((a, b) => b.index - a.index)
        .map((t) => t.text),
    );
    expect(shown.map((text) => raised.findIndex((m) => text.includes(m)))).toEqual(raised.map((_m, i) => i));
  });
});

// The page lives on behind a closed window (until its release), so what it showed is
// there again at the next opening.
test.describe("the program's notices once a launch", () => {
  test.use({ hostOptions: { fixture: "manager-broken" } });

  test("one seen goes with the window's close; one raised while it was closed waits for the next opening", async ({ host, windows }) => {
    const { page, raised } = await openShowingStartNotices(host, windows);

    await host.windowEvent("main", "close_requested");
    expect((await host.window("main"))?.visible).toBe(false);
    // Raised while the window is closed: the pack's file cannot be made, a file
    // standing where the packs folder goes.
    const packs = join(host.dataDir, "packs");
    rmSync(packs, { recursive: true, force: true });
    writeFileSync(packs, "");
    await host.invoke("popup", "add_pack", { name: "Spare" });
    const unseen = toast(page, /^Pack "Spare" created, but its file couldn't be written/);

    await host.showManager();
    await expect(unseen).toBeVisible();
    for (const message of raised) await expect(toast(page, message)).toHaveCount(0);
    await screenshot(page, "notices-once-a-launch");

    await host.windowEvent("main", "close_requested");
    await host.showManager();
    await expect(unseen).toHaveCount(0);
  });
});

// A notice raised while the page loads reaches it twice: with the notices queued for it
// and as the event that was on its way. It shows once.
test("a notice sent twice shows once", async ({ host, windows }) => {
  await host.showManager();
  // The pack's file cannot be made: a file stands where the packs folder goes.
  const packs = join(host.dataDir, "packs");
  rmSync(packs, { recursive: true, force: true });
  writeFileSync(packs, "");
  await host.holdEvents();
  await host.invoke("popup", "add_pack", { name: "Spare" });
  const page = await windows.open("main");
  const notice = toast(page, /^Pack "Spare" created, but its file couldn't be written/);
  await expect(notice).toBeVisible();
  // The event has run in the page once the release has answered; its toast would be
  // drawn in the frames after.
  await host.releaseEvents();
  expect(host.eventsNamed("notice").map((e) => (e.payload as { kind: string }).kind)).toContain("pack-file-failed");
  for (let frame = 0; frame < 3; frame++) await page.evaluate(() => new Promise(requestAnimationFrame));
  await expect(notice).toHaveCount(1);
});

test("a change made in the popup before the page heard of it is refused as stale, reloaded and explained", async ({ host, windows }) => {
  const page = await openManager(host, windows);
  // The page has read the library (the tree may be drawn before it has).
  await expect(row(page, "Review this diff")).toBeVisible();
  // The popup pins a prompt; its "snippets-changed" stays in the host for now.
  await host.holdEvents();
  await host.invoke("popup", "patch_snippet", { id: "w2", patch: { pinned: true } });

  await row(page, "Review this diff").click({ button: "right" });
  await menu(page).getByRole("menuitem", { name: "Pin", exact: true }).click();
  await expect(toast(page, STALE)).toBeVisible();
  // The page shows the library as stored: the popup's pin, not its own.
  await expect(row(page, "Standup notes, pinned")).toBeVisible();
  await expect(row(page, "Review this diff, pinned")).toHaveCount(0);
  const stored = await library(host);
  expect(stored.find((p) => p.id === "w1")?.pinned).toBe(false);
  expect(stored.find((p) => p.id === "w2")?.pinned).toBe(true);
  await host.releaseEvents();
});

test("quick changes in a row are saved one after another without a refusal", async ({ host, windows }) => {
  const page = await openManager(host, windows);
  await page.getByRole("button", { name: /^Display options/ }).click();
  await menu(page).getByRole("menuitemradio", { name: /^Custom/ }).click();

  // Two moves down without waiting: the second goes out with the first one's revision.
  await row(page, "Review this diff").focus();
  await page.keyboard.press("Alt+ArrowDown");
  await page.keyboard.press("Alt+ArrowDown");
  await expect.poll(async () => (await library(host)).filter((p) => p.pack === "Work").map((p) => p.id)).toEqual([
    "w2",
    "w3",
    "w1",
    "w4",
    "w5",
  ]);

  // A move into a group and its undo right after it.
  await row(page, "Standup notes").focus();
  await page.keyboard.press("Alt+ArrowDown");
  await expect(toast(page, 'Moved "Standup notes" into group "Docs"')).toBeVisible();
  await page.keyboard.press("Control+z");
  await expect(toast(page, "Restored")).toBeVisible();
  await expect.poll(async () => (await library(host)).find((p) => p.id === "w2")?.group).toBe("");
  expect((await library(host)).filter((p) => p.pack === "Work").map((p) => p.id).slice(0, 2)).toEqual(["w2", "w3"]);
  await expect(toast(page, STALE)).toHaveCount(0);
  await expect(page.locator("[data-sonner-toast]").filter({ hasText: "Couldn't" })).toHaveCount(0);
});

// The change is kept as a typed edit is: shown, and stored by the next try once the
// folder takes writes again.
test("a save the data folder refuses says why and keeps the change until it is stored", async ({ host, windows, context }) => {
  const page = await openManager(host, windows, { context });
  await pauseClockSoon(page);
  // The save's temporary file cannot be made: its name is taken by a folder.
  const blocker = join(host.dataDir, "snippets.json.tmp");
  mkdirSync(blocker);
  await row(page, "Review this diff").click({ button: "right" });
  await menu(page).getByRole("menuitem", { name: "Pin", exact: true }).click();
  // The toast and the log name the file that could not be written; the pin stays on
  // screen, kept for the next save that works.
  const failure = `${blocker}: Is a directory (os error 21)`;
  await shownAfterAnswer(page, toast(page, `Couldn't save: ${failure}`));
  await expect(row(page, "Review this diff, pinned")).toBeVisible();
  expect((await library(host)).find((p) => p.id === "w1")?.pinned).toBe(false);
  const log = () => readFileSync(join(host.dataDir, "vellumo.log"), "utf8");
  expect(log()).toContain(`[WARN][vellumo_lib::store] couldn't save the library: ${failure}\n`);

  // The retry that works lands it, and is logged with the library's path.
  rmdirSync(blocker);
  await page.clock.runFor(SAVE_RETRY_MS);
  await expect.poll(async () => (await library(host)).find((p) => p.id === "w1")?.pinned).toBe(true);
  await expect(row(page, "Review this diff, pinned")).toBeVisible();
  await expect.poll(log).toContain(`[WARN][vellumo_lib::store] saved the library again: ${join(host.dataDir, "snippets.json")}\n`);
});

// The page answers "quit-requested" with quit_now (the desktop suite's manager page
// test shows it in WebKitGTK); here the host process does not end after the program
// exits while the 1.5 s watchdog still sleeps on the stopped clock, so the end cannot
// be observed yet.
test.fixme("tray Quit asks the page, which answers with quit_now", async ({ host, windows }) => {
  await openManager(host, windows);
  await host.trayClick("quit");
  // The clock stands still, so the 1.5 s watchdog cannot end the program: only the
  // page's quit_now can, and then the host process ends by itself.
  const child = (host as unknown as { child: { exitCode: number | null } }).child;
  await expect.poll(() => child.exitCode, { timeout: 15_000 }).toBe(0);
});

test("the manager opened to edit a prompt selects it, and a later request moves the selection", async ({ host, windows }) => {
  const page = await openManager(host, windows, { edit: "w2" });
  await expect(row(page, "Standup notes")).toHaveAttribute("aria-selected", "true");
  await host.showManager({ edit: "h1" });
  await expect(row(page, "Plan the week")).toHaveAttribute("aria-selected", "true");
  await expect(row(page, "Standup notes")).toHaveAttribute("aria-selected", "false");
});

// The command a page message carries ("7:{"cmd":"save_snippets",...").
const commandOf = (body: string | null): string => /"cmd":"([^"]+)"/.exec(body ?? "")?.[1] ?? "";

test("a refused save drops the saves of whole lists behind it, not the editor's save of its prompt", async ({
  host,
  windows,
  context,
}) => {
  const page = await openManager(host, windows, { context, edit: "w1" });
  const title = page.getByRole("textbox", { name: "Title" });
  await expect(title).toHaveValue("Review this diff");
  await host.holdEvents();
  await host.invoke("popup", "patch_snippet", { id: "w2", patch: { pinned: true } });
  // The page's save reaches the program at once; its refusal waits here.
  let letGo = () => {};
  const gate = new Promise<void>((open) => (letGo = open));
  await page.route("**/ipc", async (route) => {
    if (commandOf(route.request().postData()) !== "save_snippets") return route.continue();
    const response = await route.fetch();
    await gate;
    await route.fulfill({ response });
  });

  await row(page, "Quick note").click({ button: "right" });
  await menu(page).getByRole("menuitem", { name: "Pin", exact: true }).click();
  await row(page, "Reply to a mail").click({ button: "right" });
  await menu(page).getByRole("menuitem", { name: "Pin", exact: true }).click();
  await row(page, "Review this diff").click();
  await title.fill("Review this diff, edited");
  await page.clock.runFor(600);
  letGo();

  await expect(toast(page, STALE)).toBeVisible();
  await expect.poll(async () => (await library(host)).find((p) => p.id === "w1")?.title).toBe("Review this diff, edited");
  const stored = await library(host);
  expect(stored.filter((p) => p.pinned).map((p) => p.id)).toEqual(["w2"]);
  await expect(title).toHaveValue("Review this diff, edited");
  await host.releaseEvents();
});

test("tray Quit waits for every write still queued before quit_now", async ({ host, windows }) => {
  const page = await openManager(host, windows);
  await expect(row(page, "Quick note")).toBeVisible();
  let letGo = () => {};
  const gate = new Promise<void>((open) => (letGo = open));
  let saveAnswered = false;
  let quitAsked = false;
  await page.route("**/ipc", async (route) => {
    const command = commandOf(route.request().postData());
    if (command === "save_snippets") {
      const response = await route.fetch();
      await gate;
      saveAnswered = true;
      await route.fulfill({ response });
    } else if (command === "quit_now") {
      // Kept from the program, which would end: only its moment matters here.
      quitAsked = true;
      await route.abort();
    } else await route.continue();
  });

  await row(page, "Quick note").click({ button: "right" });
  await menu(page).getByRole("menuitem", { name: "Pin", exact: true }).click();
  await host.trayClick("quit");
  // A call of the page's own after the event: the page has heard it by now.
  await page.evaluate(() => (window as unknown as { __VELLUMO_IPC__: { invoke(n: string): Promise<unknown> } }).__VELLUMO_IPC__.invoke("get_update_state"));
  expect(quitAsked).toBe(false);
  letGo();
  await expect.poll(() => quitAsked).toBe(true);
  expect(saveAnswered).toBe(true);
  expect((await library(host)).find((p) => p.id === "m1")?.pinned).toBe(true);
});

// Prompts deleted while the data folder refuses writes, and Quit at once, before the
// delete's save has been answered: the quit waits for that answer, finds the change
// held, tries it once more and, refused again, is called off. Once the folder takes
// writes, the next Quit stores the delete before the program ends.
test("a delete the data folder refused is not lost to a Quit asked before its save was answered", async ({ host, windows }) => {
  const page = await openManager(host, windows);
  await expect(row(page, "Quick note")).toBeVisible();
  const blocker = join(host.dataDir, "snippets.json.tmp");
  mkdirSync(blocker);
  let letGo = () => {};
  const gate = new Promise<void>((open) => (letGo = open));
  let quitAsked = false;
  await page.route("**/ipc", async (route) => {
    const command = commandOf(route.request().postData());
    if (command === "save_snippets") {
      const response = await route.fetch();
      await gate;
      await route.fulfill({ response });
    } else if (command === "quit_now") {
      quitAsked = true;
      await route.abort();
    } else await route.continue();
  });

  await row(page, "Quick note").click({ button: "right" });
  await menu(page).getByRole("menuitem", { name: "Delete…" }).click();
  await page.getByRole("dialog").getByRole("button", { name: "Delete" }).click();
  await host.trayClick("quit");
  // A call of the page's own after the event: the page has heard it by now.
  await page.evaluate(() => (window as unknown as { __VELLUMO_IPC__: { invoke(n: string): Promise<unknown> } }).__VELLUMO_IPC__.invoke("get_update_state"));
  letGo();
  await expect.poll(() => windows.calls("main").map((c) => c.command)).toContain("cancel_quit");
  expect(quitAsked).toBe(false);
  await expect(page.getByText(/^Vellumo didn't quit: an edit couldn't be saved \(.+\)$/)).toBeVisible();
  expect((await library(host)).map((p) => p.id)).toContain("m1");

  rmdirSync(blocker);
  await host.trayClick("quit");
  await expect.poll(() => quitAsked).toBe(true);
  expect((await library(host)).map((p) => p.id)).not.toContain("m1");
});

test.describe("toasts beside notices", () => {
  test.use({ hostOptions: { fixture: "manager-broken" } });

  // Where each shown toast is, and what the window shows on top at its middle.
  const toastBoxes = (page: import("@playwright/test").Page) =>
    page.locator("[data-sonner-toast]:not([data-removed='true'])").evaluateAll((els) =>
      els.map((el) => {
        const r = el.getBoundingClientRect();
        const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return { text: el.textContent ?? "", top: r.top, bottom: r.bottom, onTop: el.contains(top) };
      }),
    );

  test("each toast shows whole beside the notices, a dialog dims them with the whole window, and the view scrolls clear of them", async ({ host, windows }) => {
    const raised = host.eventsNamed("notice").map((e) => (e.payload as { message: string }).message);
    const page = await openManager(host, windows);
    // Tall enough for the toasts to be drawn one above the other (a smaller window
    // stacks them: "toasts at the smallest window").
    await page.setViewportSize({ width: 1000, height: 1200 });
    await page.getByRole("button", { name: "Settings" }).click();
    const packs = page.getByRole("region", { name: "Packs" });
    await packs.getByRole("button", { name: "New pack" }).click();
    await packs.getByRole("textbox", { name: "New pack" }).fill("Spare");
    await packs.getByRole("textbox", { name: "New pack" }).press("Enter");
    await expect(toast(page, 'Pack "Spare" created')).toBeVisible();

    // The notices (and the newer toast while it lasts), one above the other, none
    // drawn over or hidden behind another.
    await expect
      .poll(async () => {
        const boxes = (await toastBoxes(page)).sort((a, b) => a.top - b.top);
        const apart = boxes.every((b, i) => i === 0 || boxes[i - 1]!.bottom <= b.top);
        const notices = boxes.filter((b) => raised.some((m) => b.text.includes(m)));
        return { notices: notices.length, apart, onTop: boxes.every((b) => b.onTop) };
      })
      .toEqual({ notices: raised.length, apart: true, onTop: true });

    // Scrolled to its end, the page's last section ends above the toasts.
    const about = page.getByRole("region", { name: "About" });
    await about.evaluate((el) => el.closest(".overflow-y-auto")!.scrollTo({ top: 1e6 }));
    await expect
      .poll(async () => {
        const end = (await about.boundingBox())!;
        const highest = Math.min(...(await toastBoxes(page)).map((b) => b.top));
        return end.y + end.height <= highest;
      })
      .toBe(true);

    // The confirmation's backdrop lies over the toasts and over the sidebar.
    await packs.getByRole("button", { name: /^Spare/ }).click();
    await packs.getByRole("button", { name: "Delete pack…" }).click();
    await expect(page.getByRole("dialog")).toBeVisible();
    await expect.poll(async () => (await toastBoxes(page)).some((b) => b.onTop)).toBe(false);
    // (The dialog hides the rest of the page from the accessibility tree.)
    const sidebarCovered = await page.locator('[role="tree"]').evaluate((el) => {
      const r = el.getBoundingClientRect();
      return !el.contains(document.elementFromPoint(r.left + r.width / 2, r.top + 10));
    });
    expect(sidebarCovered).toBe(true);
  });
});

test.describe("toasts at the smallest window", () => {
  test.use({ hostOptions: { fixture: "manager-views" } });

  // Every control of the page, its scrolling view scrolled just far enough to show it
  // (as the keyboard's focus brings it), each one that a toast then lies over, at its
  // middle or at a corner.
  const coveredControls = (page: import("@playwright/test").Page) =>
    page.evaluate(() => {
      const inToasts = (el: Element | null) => !!el?.closest("[data-sonner-toaster]");
      const controls = document.querySelectorAll<HTMLElement>(
        'button, input, select, textarea, a[href], [role="treeitem"], [role="checkbox"], [role="switch"], [role="slider"]',
      );
      const covered: string[] = [];
      for (const el of controls) {
        if (inToasts(el) || el.getClientRects().length === 0 || getComputedStyle(el).visibility === "hidden") continue;
        let view = el.parentElement;
        while (view && !/auto|scroll/.test(getComputedStyle(view).overflowY)) view = view.parentElement;
        if (view) {
          const [r, v] = [el.getBoundingClientRect(), view.getBoundingClientRect()];
          if (r.bottom > v.bottom) view.scrollTop += r.bottom - v.bottom;
          else if (r.top < v.top) view.scrollTop -= v.top - r.top;
        }
        const r = el.getBoundingClientRect();
        if (r.width < 4 || r.height < 4) continue;
        const points = [
          [r.left + r.width / 2, r.top + r.height / 2],
          [r.left + 2, r.top + 2],
          [r.right - 2, r.top + 2],
          [r.left + 2, r.bottom - 2],
          [r.right - 2, r.bottom - 2],
        ] as const;
        if (points.some(([x, y]) => inToasts(document.elementFromPoint(x, y)))) {
          covered.push(el.getAttribute("aria-label") ?? el.textContent?.trim().slice(0, 40) ?? el.tagName);
        }
      }
      return covered;
    });

  // Two long notices in the smallest window, in the editor: they stand over the right
  // side only, which alone makes room for them, and no more than it can spare (they
  // stack behind the newest); the sidebar keeps its height and every row its place.
  for (const scale of ["100", "125"]) {
    test(`at UI scale ${scale}%, with notices showing, the sidebar is as without them and the editor keeps most of its side`, async ({ host, windows }) => {
      await host.invoke("popup", "save_prefs", {
        prefs: { theme: "dark", palette: "instrument", density: "comfortable", scale, font: "system", codeFont: "cascadia" },
      });
      const page = await openManager(host, windows, { edit: "m-standup" });
      await page.setViewportSize({ width: 560, height: 400 });
      await expect(page.getByRole("textbox", { name: "Title" })).toBeVisible();
      // The settings' scale is applied once they are read.
      await expect.poll(() => page.evaluate(() => document.documentElement.style.fontSize)).toBe(`${(16 * Number(scale)) / 100}px`);
      const boxes = () =>
        page.evaluate(() => {
          const box = (el: Element) => {
            const r = el.getBoundingClientRect();
            return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)].join(",");
          };
          const tree = document.querySelector('[role="tree"]')!;
          return { tree: box(tree), rows: [...tree.querySelectorAll('[role="treeitem"]')].map(box) };
        });
      // Each new pack's file cannot be made (a file stands where the packs folder
      // goes): each raises a notice of three or four lines.
      const packs = join(host.dataDir, "packs");
      rmSync(packs, { recursive: true, force: true });
      writeFileSync(packs, "");
      for (const name of ["Spare", "Other"]) await host.invoke("popup", "add_pack", { name });
      const notices = page.locator("[data-sonner-toast]").filter({ hasText: /created, but its file couldn't be written/ });
      await expect(notices).toHaveCount(2);
      // Stacked, they leave the editor most of the right side, and none lies over the
      // sidebar.
      await expect
        .poll(() =>
          page.evaluate(() => {
            const main = document.querySelector("main")!;
            const sidebarEnd = document.querySelector('[role="tree"]')!.getBoundingClientRect().right;
            const toasts = [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.getBoundingClientRect());
            const kept = main.clientHeight - parseFloat(getComputedStyle(main).paddingBottom);
            return { viewKept: kept / main.clientHeight >= 0.55, overSidebar: toasts.some((t) => t.left < sidebarEnd) };
          }),
        )
        .toEqual({ viewKept: true, overSidebar: false });
      const shown = await boxes();
      expect(shown.rows.length).toBeGreaterThan(3);
      // Taken once the toasts have slid into place.
      await expect.poll(() => page.evaluate(() => document.getAnimations().length)).toBe(0);
      await screenshot(page, `toasts-notices-${scale}`);

      // Every toast closed: the sidebar and its rows are where they were with them.
      // (Clicked in the page: those behind the newest take no pointer.)
      const open = page.locator("[data-sonner-toast]:not([data-removed='true'])");
      while ((await open.count()) > 0) {
        await open.first().getByRole("button", { name: "Close toast" }).evaluate((b: HTMLElement) => b.click());
      }
      await expect(page.locator("[data-sonner-toast]")).toHaveCount(0);
      // (To a pixel: a late font settles the sidebar's head by a fraction of one.)
      const near = (a: string, b: string) => a.split(",").every((v, i) => Math.abs(Number(v) - Number(b.split(",")[i])) <= 1);
      await expect
        .poll(async () => {
          const now = await boxes();
          return near(now.tree, shown.tree) && now.rows.length === shown.rows.length && now.rows.every((r, i) => near(r, shown.rows[i]!));
        })
        .toBe(true);
    });
  }

  for (const scale of ["100", "125"]) {
    test(`at UI scale ${scale}%, with toasts showing, no control of any view is under a toast`, async ({ host, windows, context }) => {
      await host.invoke("popup", "save_prefs", {
        prefs: { theme: "light", palette: "instrument", density: "comfortable", scale, font: "system", codeFont: "cascadia" },
      });
      const page = await openManager(host, windows, { context });
      // The manager window's smallest size.
      await page.setViewportSize({ width: 560, height: 420 });
      await pauseClockSoon(page);
      await page.getByRole("button", { name: "Settings" }).click();
      const packs = page.getByRole("region", { name: "Packs" });
      for (const name of ["Spare", "Other", "Third"]) {
        await packs.getByRole("button", { name: "New pack" }).click();
        await packs.getByRole("textbox", { name: "New pack" }).fill(name);
        await packs.getByRole("textbox", { name: "New pack" }).press("Enter");
        await shownAfterAnswer(page, toast(page, `Pack "${name}" created`));
      }

      const views: [string, () => Promise<void>][] = [
        ["settings", async () => {}],
        ["pack overview", () => row(page, "Work,").click()],
        ["group overview", () => row(page, "Code,").click()],
        ["editor", () => row(page, "Standup notes").click()],
      ];
      for (const [view, open] of views) {
        await open();
        // The toasts slide into place in real time, and the page hears where they are on
        // its next frames: the clock moves in small steps (no toast closes meanwhile).
        await expect
          .poll(async () => {
            await page.clock.runFor(20);
            return { view, covered: await coveredControls(page) };
          })
          .toEqual({ view, covered: [] });
      }
      await screenshot(page, `toasts-editor-${scale}`);
    });
  }
});
