// Pictures of the popup for a person to look at: the list, the fill-in form, the
// actions panel, the clipboard viewer, the preview card and the new-prompt form, in
// light and dark mode. Written under the build folder, never committed.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { WEB_DIR } from "../browser/paths";
import { test, expect } from "./harness";
import { POPUP_LIBRARY, summonAgain, summonPopup } from "./popup-kit";

test.use(POPUP_LIBRARY);
test.describe.configure({ timeout: 120_000 });

const OUT = join(process.env.VELLUMO_BINARY_DIR ?? join(WEB_DIR, ".e2e-out"), "page-screenshots", "popup");

// Each view with the Escapes that close it and then the popup. Counted, not pressed
// until the host sees the popup hidden: an Escape typed after the one that hides it is
// held by the page for its next summon, and would hide that one too.
const VIEWS: [string, (popup: Page) => Promise<void>, number][] = [
  ["list", async () => {}, 1],
  ["search", async (popup) => {
    await popup.keyboard.type("review");
  }, 1],
  ["fill-in", async (popup) => {
    await popup.keyboard.type("bug report");
    await popup.keyboard.press("Enter");
    await popup.keyboard.type("open the settings");
  }, 2],
  ["actions", async (popup) => {
    await popup.keyboard.press("ArrowDown");
    await popup.keyboard.press("ArrowDown");
    await popup.keyboard.press("Tab");
  }, 2],
  ["clipboard-viewer", async (popup) => {
    await popup.keyboard.press("Control+ArrowDown");
  }, 2],
  ["preview", async (popup) => {
    await popup.keyboard.type("tone");
    await popup.keyboard.press("ArrowRight");
  }, 1],
  ["new-prompt", async (popup) => {
    await popup.keyboard.press("Control+n");
  }, 2],
];

for (const mode of ["light", "dark"] as const) {
  test(`screenshots in ${mode} mode`, async ({ host, windows, context }) => {
    mkdirSync(OUT, { recursive: true });
    await host.setClipboard("git diff --stat\n src/popup/list.tsx | 12 +++---\n\tindented line\n 1 file changed");
    const popup = await summonPopup(host, windows, context);
    await popup.evaluate((theme) => localStorage.setItem("theme", theme), mode);
    let escapes = 1;
    for (const [name, act, closing] of VIEWS) {
      for (let i = 0; i < escapes; i++) await popup.keyboard.press("Escape");
      escapes = closing;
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
