// The first-run banner against the real native side (the popup never shown yet, Start
// at login as the autostart commands report it), and screenshots of the manager in
// both modes.
import { test, expect } from "./harness";
import { openManager, row, screenshot, pauseClockSoon } from "./manager-kit";

test.describe.configure({ timeout: 90_000 });

test.describe("on a first run", () => {
  test.use({ hostOptions: { fixture: "manager-firstrun" } });
  test.beforeEach(async ({ host }) => {
  });

  test("the banner teaches the hotkey, offers to stop starting at login, and goes once the popup was used", async ({ host, windows, context }) => {
    await host.invoke("popup", "set_autostart", { enabled: true });
    const page = await openManager(host, windows, { context });
    const banner = page.getByRole("status").filter({ hasText: "in any app to open your prompts — try it now" });
    await expect(banner).toBeVisible();
    await expect(banner.locator("kbd")).toHaveText(["Ctrl", "Alt", "V"]);
    await expect(banner).toContainText("Vellumo starts at login, so the hotkey still works after a restart.");
    await screenshot(page, "banner-light");

    await banner.getByRole("button", { name: "Don't start at login" }).click();
    await expect(banner).toContainText("It won't start at login. Change that under Settings → General.");
    expect(await host.invoke("popup", "get_autostart")).toBe(false);

    // The first summon of the popup: the banner says so, then hides itself after 6 s.
    // The page clock stands still from here, so a slow machine cannot eat into the 6 s.
    await pauseClockSoon(page, 2_000);
    await host.pressHotkey();
    const done = page.getByRole("status").filter({ hasText: "✓ That's it — pick a prompt and it pastes right where you were." });
    await expect(done).toBeVisible();
    await page.clock.runFor(5_500);
    await expect(done).toBeVisible();
    await page.clock.runFor(1_000);
    await expect(done).toHaveCount(0);
  });

  test("while Start at login is on and offered off, the success line stays", async ({ host, windows, context }) => {
    await host.invoke("popup", "set_autostart", { enabled: true });
    const page = await openManager(host, windows, { context });
    // The banner shows once the page has read the config; a summon before that is
    // not the one it waits for.
    await expect(page.getByRole("status").filter({ hasText: "try it now" })).toBeVisible();
    await host.pressHotkey();
    const done = page.getByRole("status").filter({ hasText: "✓ That's it" });
    await expect(done).toBeVisible();
    // The page learns that Start at login is on by a call of its own: only once the
    // offer shows does the line know to stay, so the clock moves on after that.
    await expect(done.getByRole("button", { name: "Don't start at login" })).toBeVisible();
    await page.clock.runFor(7_000);
    await expect(done).toBeVisible();
    await done.getByRole("button", { name: "Dismiss" }).click();
    await expect(done).toHaveCount(0);
  });
});

// Another program holds the combination when the program starts: the hotkey is not
// registered, the notice says so, and the banner must not promise it.
test.describe("on a first run with the hotkey held by another program", () => {
  test.use({ hostOptions: { fixture: "manager-firstrun", takenHotkey: "ctrl+alt+v" } });

  test("the banner says the hotkey isn't working and leads to the hotkey setting, until one is set", async ({ host, windows }) => {
    const page = await openManager(host, windows);
    await expect(page.getByText(/^Couldn't register the hotkey ctrl\+alt\+v/)).toBeVisible();
    const banner = page.getByRole("status").filter({ hasText: "isn't working: another program probably owns it." });
    await expect(banner).toContainText(/^The hotkey CtrlAltV isn't working/);
    await expect(banner.locator("kbd")).toHaveText(["Ctrl", "Alt", "V"]);
    await expect(page.getByText("try it now")).toHaveCount(0);
    await screenshot(page, "banner-hotkey-not-held");

    await banner.getByRole("button", { name: "Choose another hotkey" }).click();
    const field = page.getByRole("textbox", { name: "Global hotkey" });
    await expect(field).toBeVisible();
    await page.getByRole("button", { name: "Record" }).click();
    await page.keyboard.press("Control+Shift+KeyK");
    await page.getByRole("button", { name: "Apply Ctrl+Shift+K" }).click();
    await expect(page.getByText("Hotkey set to Ctrl+Shift+K")).toBeVisible();
    const promise = page.getByRole("status").filter({ hasText: "in any app to open your prompts — try it now" });
    await expect(promise.locator("kbd")).toHaveText(["Ctrl", "Shift", "K"]);
    await expect(page.getByText("isn't working")).toHaveCount(0);
  });

  test("a manager opened again after its release still says so", async ({ host, windows }) => {
    let page = await openManager(host, windows);
    await expect(page.getByText("isn't working: another program probably owns it.")).toBeVisible();
    await host.windowEvent("main", "close_requested");
    await host.advance(300_000);
    expect(await host.window("main")).toBeNull();
    page = await openManager(host, windows);
    await expect(page.getByText("isn't working: another program probably owns it.")).toBeVisible();
    await expect(page.getByText("try it now")).toHaveCount(0);
  });
});

test.describe("screenshots", () => {
  test.use({ hostOptions: { fixture: "manager-library" } });

  for (const theme of ["light", "dark"] as const) {
    test(`the tree, a menu and a submenu in ${theme} mode`, async ({ host, windows }) => {
      await host.invoke("popup", "save_prefs", {
        prefs: { theme, palette: "instrument", density: "comfortable", scale: "100", font: "system", codeFont: "cascadia" },
      });
      const page = await openManager(host, windows);
      await expect(page.locator("html")).toHaveClass(theme === "dark" ? /dark/ : /^(?!.*dark)/);
      await row(page, "Write release notes").click();
      await row(page, "Explain a function").click({ modifiers: ["Control"] });
      await screenshot(page, `tree-${theme}`);
      await row(page, "Work,").click({ button: "right" });
      await page.getByRole("menuitem", { name: "Colour" }).hover();
      await expect(page.getByRole("menuitemradio", { name: "Blue" })).toBeVisible();
      await screenshot(page, `pack-menu-${theme}`);
    });
  }
});
