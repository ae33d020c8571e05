// Screenshots of the pages for review, light and dark: under the build folder's
// page-screenshots when CTest runs the specs, else in web/.e2e-out.
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { WEB_DIR } from "../browser/paths";

const OUT = process.env.VELLUMO_BINARY_DIR
  ? join(process.env.VELLUMO_BINARY_DIR, "page-screenshots")
  : join(WEB_DIR, ".e2e-out", "page-screenshots");

/** `<name>-light.png` and `<name>-dark.png` of the page as it is now (its theme follows the system). */
export async function shootBothModes(page: Page, name: string): Promise<void> {
  for (const mode of ["light", "dark"] as const) {
    await page.emulateMedia({ colorScheme: mode });
    await page.screenshot({ path: join(OUT, `${name}-${mode}.png`), animations: "disabled" });
  }
  await page.emulateMedia({ colorScheme: "light" });
}
