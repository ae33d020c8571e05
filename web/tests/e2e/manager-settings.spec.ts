// The settings page of the manager against the real native side: appearance, the
// hotkey recorder with set_hotkey, Start at login, export and the file dialogs.
import { join } from "node:path";
import { test, expect } from "./harness";
import { openSettings, storedConfig } from "./manager-views";
import { shootBothModes } from "./screens";

test.use({ hostOptions: { fixture: "manager-views" }, viewport: { width: 1100, height: 900 } });
// Each test drives a whole page against its own host; on a busy machine that takes a while.
test.describe.configure({ timeout: 120_000 });

test("appearance: applied at once, saved, and density read by the popup on its next open", async ({ host, windows }) => {
  const main = await openSettings(host, windows);
  await shootBothModes(main, "manager-settings");
  const root = main.locator("html");

  await main.getByLabel("Theme").selectOption("plum");
  await expect(root).toHaveAttribute("data-theme", "plum");
  await expect(main.getByText("Theme updated")).toBeVisible();
  await main.getByRole("radiogroup", { name: "Mode" }).getByRole("radio", { name: "Dark" }).click();
  await expect(root).toHaveClass(/\bdark\b/);
  await main.getByLabel("Font", { exact: true }).selectOption("inter");
  await expect(main.getByText("Font updated")).toBeVisible();
  await main.getByLabel("UI scale").selectOption("110");
  await expect(root).toHaveCSS("font-size", "17.6px");
  await main.getByLabel("Popup density").selectOption("compact");
  await expect(main.getByText("Density updated — applies next popup")).toBeVisible();
  await expect.poll(async () => storedConfig(host)).toMatchObject({ palette: "plum", theme: "dark", font: "inter", scale: "110", density: "compact" });

  await host.pressHotkey();
  const popup = await windows.open("popup");
  expect(await popup.evaluate(() => localStorage.getItem("density"))).toBe("compact");
});

test("the hotkey recorder: a bare key, an unusable key and a taken combination are refused, each with its sentence", async ({ host, windows }) => {
  const main = await openSettings(host, windows);
  const field = main.getByRole("textbox", { name: "Global hotkey" });
  await expect(field).toHaveValue("Ctrl+Shift+Space");
  await expect(main.getByRole("button", { name: "Reset to Ctrl+Alt+V" })).toBeVisible();

  await main.getByRole("button", { name: "Record" }).click();
  await expect(field).toBeFocused();
  await main.keyboard.press("KeyV");
  await expect(field).toHaveValue("V");
  await expect(main.getByText("Add a modifier (Ctrl/Alt/Shift) — bare keys would fire while typing")).toBeVisible();
  await main.keyboard.press("Control+Shift+Digit1");
  await expect(main.getByText(`"!" can't be part of a hotkey — use a letter, digit, F-key, arrow or punctuation key`)).toBeVisible();
  await main.keyboard.down("Control");
  await expect(field).toHaveValue("Ctrl+…");
  await main.keyboard.down("Alt");
  await main.keyboard.press("KeyK");
  await main.keyboard.up("Alt");
  await main.keyboard.up("Control");
  await expect(field).toHaveValue("Ctrl+Alt+K");
  await expect(main.getByRole("button", { name: "Reset to Ctrl+Alt+V" })).toHaveCount(0);

  await host.takeHotkey("ctrl+alt+k");
  await main.getByRole("button", { name: "Apply Ctrl+Alt+K" }).click();
  await expect(main.getByText("Couldn't register Ctrl+Alt+K — another program may own it; try a different combination")).toBeVisible();
  expect((await storedConfig(host)).hotkey).toBe("ctrl+shift+space");
  // The old combination still summons the popup.
  expect((await host.pressHotkey()).toLowerCase()).toBe("ctrl+shift+space");
  await expect.poll(async () => (await host.effects()).windows.find((w) => w.label === "popup")?.visible).toBe(true);
  await host.windowEvent("popup", "focus_lost");

  await main.getByRole("button", { name: "Cancel" }).click();
  await main.getByRole("button", { name: "Record" }).click();
  await main.keyboard.press("Control+Shift+KeyK");
  await main.getByRole("button", { name: "Apply Ctrl+Shift+K" }).click();
  await expect(main.getByText("Hotkey set to Ctrl+Shift+K")).toBeVisible();
  await expect(field).toHaveValue("Ctrl+Shift+K");
  expect((await storedConfig(host)).hotkey).toBe("ctrl+shift+k");
  expect(await host.pressHotkey()).toMatch(/^ctrl\+shift\+(key)?k$/i);
});

// WebKitGTK hands the page the same keys for these (Shift's own keydown, then "A" with
// shiftKey); what went unseen was the sentence, in a toast at the window's far corner.
test("a refused key is explained right under the hotkey field, until a combination is recorded", async ({ host, windows }) => {
  const main = await openSettings(host, windows);
  const general = main.getByRole("region", { name: "General" });
  const field = general.getByRole("textbox", { name: "Global hotkey" });
  const reason = general.getByRole("alert");
  await general.getByRole("button", { name: "Record" }).click();
  await expect(field).toBeFocused();

  for (const [keys, shown, sentence] of [
    ["Shift+KeyA", "Shift+A", "Add Ctrl, Alt or Super — Shift alone would take a typed character from every program"],
    ["KeyA", "A", "Add a modifier (Ctrl/Alt/Shift) — bare keys would fire while typing"],
  ] as const) {
    await main.keyboard.press(keys);
    await expect(field).toHaveValue(shown);
    await expect(reason).toHaveText(sentence);
    await expect(field).toHaveAccessibleDescription(new RegExp(`^${sentence.replace(/[()/]/g, "\\$&")}`));
    const below = (await field.boundingBox())!;
    const at = (await reason.boundingBox())!;
    // Under the field's row (its buttons may wrap onto a second line), at its left edge.
    expect(at.y).toBeGreaterThanOrEqual(below.y + below.height);
    expect(at.y - (below.y + below.height)).toBeLessThan(60);
    expect(Math.abs(at.x - below.x)).toBeLessThan(2);
  }
  await expect(general.getByRole("button", { name: "Recording…" })).toBeVisible();

  await main.keyboard.press("Control+Alt+KeyK");
  await expect(field).toHaveValue("Ctrl+Alt+K");
  await expect(reason).toBeHidden();
});

test("Start at login through the autostart command", async ({ host, windows }) => {
  const main = await openSettings(host, windows);
  const box = main.getByRole("checkbox", { name: "Start at login" });
  await expect(box).not.toBeChecked();
  await box.check();
  await expect(main.getByText("Autostart enabled")).toBeVisible();
  expect(await host.invoke("main", "get_autostart")).toBe(true);
  await box.uncheck();
  await expect(main.getByText("Autostart disabled")).toBeVisible();
  expect(await host.invoke("main", "get_autostart")).toBe(false);
});

test("export: only packs with prompts, to the clipboard and to a file; cancelled dialogs show nothing", async ({ host, windows }) => {
  const main = await openSettings(host, windows);
  const backup = main.getByRole("region", { name: "Backup and import" });

  await backup.getByRole("button", { name: "Export…" }).click();
  await main.getByRole("menuitem", { name: "To clipboard" }).click();
  await expect(main.getByText("3 packs (5 prompts) copied to clipboard")).toBeVisible();
  const copied = JSON.parse((await host.clipboard()).text ?? "[]") as { name: string; prompts: unknown[] }[];
  expect(copied.map((p) => [p.name, p.prompts.length])).toEqual([
    ["Archive", 1],
    ["My prompts", 1],
    ["Work", 3],
  ]);

  const target = join(host.dataRoot, "library-export.json");
  await host.scriptDialog("save", { path: target });
  await backup.getByRole("button", { name: "Export…" }).click();
  await main.getByRole("menuitem", { name: "To file…" }).click();
  await expect(main.getByText(`3 packs (5 prompts) saved to ${target}`)).toBeVisible();
  expect((await host.effects()).dialogs.at(-1)).toMatchObject({ kind: "save", proposedName: "vellumo-library.json" });

  // The toasts shown so far may close on their own meanwhile (a busy machine takes up
  // their time): what counts is that the cancelled dialogs raise none of their own.
  const toasts = main.locator("[data-sonner-toast]");
  const shownBefore = new Set(await toasts.allTextContents());
  await host.scriptDialog("save", { cancel: true });
  await backup.getByRole("button", { name: "Export…" }).click();
  await main.getByRole("menuitem", { name: "To file…" }).click();
  await host.scriptDialog("open", { cancel: true });
  await backup.getByRole("button", { name: "Import…" }).click();
  await main.getByRole("menuitem", { name: "From file…" }).click();
  await expect.poll(async () => (await host.effects()).dialogs.length).toBe(3);
  await expect.poll(async () => (await toasts.allTextContents()).filter((t) => !shownBefore.has(t))).toEqual([]);
  await expect(main.getByRole("button", { name: /^Add \d+ prompt/ })).toHaveCount(0);
});

// In the smallest window, at either UI scale, no control of the settings runs past the
// window's right edge: the hotkey field kept the width of its recording hint and did.
for (const scale of ["100", "125"]) {
  test(`in the smallest window at UI scale ${scale}% every control of the settings is within the window`, async ({ host, windows }) => {
    await host.invoke("popup", "save_prefs", {
      prefs: { theme: "light", palette: "instrument", density: "comfortable", scale, font: "system", codeFont: "cascadia" },
    });
    const page = await openSettings(host, windows);
    await page.setViewportSize({ width: 560, height: 420 });
    const past = () =>
      page.evaluate(() =>
        [...document.querySelectorAll<HTMLElement>("main button, main input, main select, main [role='radio']")]
          .filter((el) => el.getClientRects().length > 0 && el.getBoundingClientRect().right > document.documentElement.clientWidth)
          .map((el) => el.getAttribute("aria-label") ?? el.textContent?.trim() ?? el.tagName),
      );
    await expect.poll(past).toEqual([]);
  });
}
