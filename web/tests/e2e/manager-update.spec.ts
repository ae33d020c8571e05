// The update dialog against the test host's real updater, which reads a release feed
// on a loopback HTTPS server. The feed's download is missing, so installing is
// refused with the program's own sentence and the update stays offered. A copy
// installed by the system's package manager is offered nothing.
import { mkdirSync, rmdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { test, expect } from "./harness";
import { LoopbackFeed } from "./feed";
import type { TestHost } from "./host";
import { openOnPrompt, shownAfterAnswer } from "./manager-kit";
import { storedLibrary } from "./manager-views";
import { shootBothModes } from "./screens";

const NOTES = [
  "## What's new",
  "",
  "- Faster search with **10,000** prompts",
  "- <img src=x onerror=alert(1)> stays text",
  "",
  "Plain <b>markup</b> is shown as written.",
].join("\n");

let feed: LoopbackFeed;
test.beforeAll(async () => {
  feed = await LoopbackFeed.start({ version: "0.3.0", notes: NOTES });
});
test.afterAll(async () => {
  await feed.stop();
});

test.use({ viewport: { width: 1100, height: 900 } });
test.describe.configure({ timeout: 120_000 });
test.use({
  hostOptions: async ({}, use) => {
    await use({
      fixture: "small-library",
      update: { feed: feed.url, caFile: feed.caFile, keyFile: feed.keyFile },
    });
  },
});

const REFUSAL = "Download request failed with status: 404 Not Found";

// The page open, the update found by a check, the dialog offered as the tray's item offers it.
async function offered(host: TestHost, windows: { open(label: string): Promise<Page> }): Promise<Page> {
  await host.showManager();
  const main = await windows.open("main");
  expect(await host.invoke("main", "check_for_updates")).toMatchObject({ version: "0.3.0" });
  await host.trayClick("update");
  await expect(main.getByRole("dialog", { name: "Vellumo 0.3.0 is available" })).toBeVisible();
  return main;
}

test("the offer: version, notes drawn as text, and Later or Escape record the version as announced", async ({
  host,
  windows,
}) => {
  const main = await offered(host, windows);
  const dialog = main.getByRole("dialog");
  await expect(dialog).toContainText(
    "You have 0.2.32. Installing downloads and checks the update, then Vellumo restarts.",
  );
  const notes = dialog.getByRole("region", { name: "Release notes" });
  await expect(notes.getByRole("heading", { name: "What's new" })).toBeVisible();
  await expect(notes.getByRole("listitem")).toHaveText([
    "Faster search with 10,000 prompts",
    "<img src=x onerror=alert(1)> stays text",
  ]);
  await expect(notes.getByRole("paragraph")).toHaveText("Plain <b>markup</b> is shown as written.");
  await expect(notes.locator("img, b")).toHaveCount(0);
  await shootBothModes(main, "manager-update-dialog");

  // The check itself recorded the version as announced; Later asks for it again.
  await dialog.getByRole("button", { name: "Later" }).click();
  await expect(dialog).toBeHidden();
  await expect.poll(() => windows.calls("main").filter((c) => c.command === "dismiss_update").length).toBe(1);
  // The update itself stays waiting.
  expect(await host.invoke("main", "get_update_state")).toMatchObject({ available: { version: "0.3.0" } });

  await host.trayClick("update");
  await expect(dialog).toBeVisible();
  await main.keyboard.press("Escape");
  await expect(dialog).toBeHidden();
  await expect.poll(() => windows.calls("main").filter((c) => c.command === "dismiss_update").length).toBe(2);
  const dismissals = windows.calls("main").filter((c) => c.command === "dismiss_update");
  expect(dismissals.map((c) => c.args)).toEqual([{ version: "0.3.0" }, { version: "0.3.0" }]);
  expect(dismissals.map((c) => JSON.parse(c.envelope) as unknown)).toEqual([{ ok: null }, { ok: null }]);
});

test("install saves the pending edit first; the refusal is shown and both buttons come back", async ({
  host,
  windows,
  context,
}) => {
  // The page clock stands still: the editor's own delayed save never runs, only the flush.
  const main = await openOnPrompt(host, windows, context, "fx-standup");
  const title = main.getByRole("textbox", { name: "Title" });
  await title.fill("Standup notes, edited");
  expect((await storedLibrary(host)).find((p) => p.id === "fx-standup")?.title).toBe("Standup notes");
  expect(await host.invoke("main", "check_for_updates")).toMatchObject({ version: "0.3.0" });
  await host.trayClick("update");
  const dialog = main.getByRole("dialog", { name: "Vellumo 0.3.0 is available" });

  await dialog.getByRole("button", { name: "Install and restart" }).click();
  await shownAfterAnswer(main, main.getByText(`Couldn't install the update: ${REFUSAL}`));
  await expect(dialog.getByRole("button", { name: "Install and restart" })).toBeEnabled();
  await expect(dialog.getByRole("button", { name: "Later" })).toBeEnabled();
  expect((await storedLibrary(host)).find((p) => p.id === "fx-standup")?.title).toBe("Standup notes, edited");

  // The edit was saved before the installation was asked for.
  const calls = windows.calls("main").map((c) => c.command);
  const install = calls.lastIndexOf("install_update");
  expect(install).toBeGreaterThan(-1);
  expect(calls.slice(0, install).some((c) => ["update_snippet", "patch_snippet", "save_snippets"].includes(c))).toBe(true);
  expect(await host.invoke("main", "get_update_state")).toMatchObject({ available: { version: "0.3.0" } });
});

test("the offer opens on Install and restart: Enter installs rather than dismissing", async ({ host, windows }) => {
  const main = await offered(host, windows);
  const dialog = main.getByRole("dialog");
  await expect(dialog.getByRole("button", { name: "Install and restart" })).toBeFocused();
  await main.keyboard.press("Enter");
  await expect(main.getByText(`Couldn't install the update: ${REFUSAL}`)).toBeVisible();
  expect(windows.calls("main").map((c) => c.command)).toContain("install_update");
  expect(windows.calls("main").filter((c) => c.command === "dismiss_update")).toEqual([]);
});

test("an edit that cannot be saved stops the installation, with the reason", async ({ host, windows, context }) => {
  // The page clock stands still before the edit: only the flush can save it.
  const main = await openOnPrompt(host, windows, context, "fx-standup");
  await main.getByRole("textbox", { name: "Title" }).fill("Standup notes, edited");
  // The save's temporary file cannot be made: its name is taken by a folder.
  mkdirSync(join(host.dataDir, "snippets.json.tmp"));
  expect(await host.invoke("main", "check_for_updates")).toMatchObject({ version: "0.3.0" });
  await host.trayClick("update");
  const dialog = main.getByRole("dialog", { name: "Vellumo 0.3.0 is available" });

  await dialog.getByRole("button", { name: "Install and restart" }).click();
  await shownAfterAnswer(main, main.getByText(/^Couldn't install the update: .+/));
  await expect(main.getByText(`Couldn't install the update: ${REFUSAL}`)).toHaveCount(0);
  await expect(dialog.getByRole("button", { name: "Install and restart" })).toBeEnabled();
  expect(windows.calls("main").map((c) => c.command)).not.toContain("install_update");
  expect((await storedLibrary(host)).find((p) => p.id === "fx-standup")?.title).toBe("Standup notes");
});

// The edit of a prompt left while its save failed is kept: Install stops on it while
// the folder refuses, and saves it before installing once the folder takes writes.
test("an edit kept after a failed save is saved before installing", async ({ host, windows, context }) => {
  const main = await openOnPrompt(host, windows, context, "fx-standup");
  const title = main.getByRole("textbox", { name: "Title" });
  const blocker = join(host.dataDir, "snippets.json.tmp");
  mkdirSync(blocker);
  await title.fill("Standup notes, edited");
  await main.getByRole("treeitem", { name: /^Review this diff/ }).click();
  // The switch waits for keys still on their way.
  await main.clock.runFor(80);
  await expect(title).toHaveValue("Review this diff");
  await shownAfterAnswer(main, main.getByText(/^Couldn't save: .+/));

  expect(await host.invoke("main", "check_for_updates")).toMatchObject({ version: "0.3.0" });
  await host.trayClick("update");
  const dialog = main.getByRole("dialog", { name: "Vellumo 0.3.0 is available" });
  const install = dialog.getByRole("button", { name: "Install and restart" });
  await install.click();
  await shownAfterAnswer(main, main.getByText(/^Couldn't install the update: .+/));
  expect(windows.calls("main").map((c) => c.command)).not.toContain("install_update");

  rmdirSync(blocker);
  await expect(install).toBeEnabled();
  await install.click();
  await shownAfterAnswer(main, main.getByText(`Couldn't install the update: ${REFUSAL}`));
  expect((await storedLibrary(host)).find((p) => p.id === "fx-standup")?.title).toBe("Standup notes, edited");
});

test.describe("a copy installed by the system's package manager", () => {
  test.use({
    hostOptions: async ({}, use) => {
      await use({
        fixture: "small-library",
        update: { feed: feed.url, caFile: feed.caFile, keyFile: feed.keyFile, installerKind: "deb" },
      });
    },
  });

  test("checks nothing and never offers the dialog", async ({ host, windows }) => {
    await host.showManager();
    const main = await windows.open("main");
    await expect(host.invoke("main", "check_for_updates")).rejects.toBe(
      "This copy of Vellumo was installed by the system's package manager; update it there.",
    );
    await host.trayClick("update");
    expect(await host.invoke("main", "get_update_state")).toEqual({ autoCheck: true, available: null });
    await expect(main.getByRole("dialog")).toHaveCount(0);
    expect(host.events.filter((e) => e.event === "update-available" || e.event === "update-offer")).toEqual([]);
  });
});
