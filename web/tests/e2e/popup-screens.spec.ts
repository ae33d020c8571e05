// Pictures of the popup for a person to look at: the list, the fill-in form, the
// actions panel, the clipboard viewer, the preview card and the new-prompt form, in
// light and dark mode. Written under the build folder, never committed.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { WEB_DIR } from "../browser/paths";
import { test, expect } from "./harness";
import type { TestHost } from "./host";
import { POPUP_LIBRARY, summonAgain, summonPopup } from "./popup-kit";

test.use(POPUP_LIBRARY);
test.describe.configure({ timeout: 120_000 });

const OUT = join(process.env.VELLUMO_BINARY_DIR ?? join(WEB_DIR, ".e2e-out"), "page-screenshots", "popup");

// Each view, made from the list of a fresh summon.
const VIEWS: [string, (popup: Page) => Promise<void>][] = [
  ["list", async () => {}],
  ["search", async (popup) => {
    await popup.keyboard.type("review");
  }],
  ["fill-in", async (popup) => {
    await popup.keyboard.type("bug report");
    await popup.keyboard.press("Enter");
    await popup.keyboard.type("open the settings");
  }],
  ["actions", async (popup) => {
    await popup.keyboard.press("ArrowDown");
    await popup.keyboard.press("ArrowDown");
    await popup.keyboard.press("Tab");
  }],
  ["clipboard-viewer", async (popup) => {
    await popup.keyboard.press("Control+ArrowDown");
  }],
  ["preview", async (popup) => {
    await popup.keyboard.type("tone");
    await popup.keyboard.press("ArrowRight");
  }],
  ["new-prompt", async (popup) => {
    await popup.keyboard.press("Control+n");
  }],
  ["new-prompt-locked", async (popup) => {
    await popup.keyboard.press("Control+n");
    // The pack list drawn in the page (a dropdown is drawn outside it), its locked pack
    // with its lock.
    await popup.getByRole("combobox", { name: "Pack" }).evaluate((el) => ((el as HTMLSelectElement).size = 4));
  }],
];

// Escape as a person presses it: again and again until the popup is gone. Escapes
// that reach the page after the one that hid it are dropped there.
async function escapeUntilHidden(host: TestHost, popup: Page): Promise<void> {
  while ((await host.window("popup"))?.visible) await popup.keyboard.press("Escape");
}

for (const mode of ["light", "dark"] as const) {
  test(`screenshots in ${mode} mode`, async ({ host, windows, context }) => {
    mkdirSync(OUT, { recursive: true });
    await host.setClipboard("git diff --stat\n src/popup/list.tsx | 12 +++---\n\tindented line\n 1 file changed");
    const popup = await summonPopup(host, windows, context);
    await popup.evaluate((theme) => localStorage.setItem("theme", theme), mode);
    for (const [name, act] of VIEWS) {
      await escapeUntilHidden(host, popup);
      // The view is made once the summon's reload is done: keys typed before then are
      // held and replayed after it, maybe after the picture was taken.
      await summonAgain(host, popup, { reloaded: true });
      await expect(popup.getByRole("option").first()).toBeVisible();
      await act(popup);
      await popup.evaluate(() => document.fonts.ready);
      await popup.screenshot({ path: join(OUT, `${name}-${mode}.png`), animations: "disabled" });
    }
  });
}
