// The popup page against the real native side.
import { test, expect } from "./harness";

test.use({ hostOptions: { fixture: "small-library" } });

test("the popup page hears popup-shown on the hotkey and reads the fixture's library", async ({ host, windows }) => {
  const popup = await windows.open("popup");
  await expect(popup.locator("#root *").first()).toBeAttached(); // the page's own script rendered
  await popup.evaluate(() => {
    const seen: unknown[] = [];
    (window as unknown as { seen: unknown[] }).seen = seen;
    window.__VELLUMO_IPC__!.listen("popup-shown", (payload) => seen.push(payload));
  });

  expect(await host.pressHotkey()).toBe("ctrl+shift+Space");
  await expect.poll(() => popup.evaluate(() => (window as unknown as { seen: unknown[] }).seen.length)).toBe(1);
  expect((await host.window("popup"))?.visible).toBe(true);

  const library = await popup.evaluate(() => window.__VELLUMO_IPC__!.invoke("get_snippets", {}));
  expect(library).toMatchObject({
    revision: 0,
    snippets: [
      { id: "fx-review", title: "Review this diff", pack: "Work", uses: 3 },
      { id: "fx-standup", title: "Standup notes", pack: "Work", uses: 0 },
    ],
  });
});

// A fresh install keeps the theme "System" in its settings, and nothing in the pages'
// local storage until the manager first copies the settings in: the popup follows the
// desktop from its first summon, as the manager does.
test.describe("a fresh install with the theme System", () => {
  test.use({ hostOptions: {} });
  for (const scheme of ["light", "dark"] as const) {
    test(`on a ${scheme} desktop both windows are ${scheme} from the first summon`, async ({ host, windows }) => {
      const popup = await windows.open("popup");
      await popup.emulateMedia({ colorScheme: scheme });
      await host.pressHotkey();
      await expect(popup.getByRole("status")).not.toHaveText("");
      const dark = (page: import("@playwright/test").Page) => page.evaluate(() => document.documentElement.classList.contains("dark"));
      await expect.poll(() => dark(popup)).toBe(scheme === "dark");
      await host.showManager();
      const main = await windows.open("main");
      await main.emulateMedia({ colorScheme: scheme });
      await expect(main.getByRole("button", { name: "Settings" }).first()).toBeVisible();
      await expect.poll(() => dark(main)).toBe(scheme === "dark");
    });
  }
});
