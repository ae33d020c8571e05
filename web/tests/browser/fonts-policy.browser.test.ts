// The web fonts and the page policy in a real browser: every variable family of the
// font stacks is there under its stack's name and loads, and neither the gallery nor
// the pages' own build trips the policy the application serves.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, inject, test } from "vitest";
import { CODE_FONTS, UI_FONTS } from "../../src/panel/appearance";
import { launchChromium, watchPolicy } from "./chromium";
import { openGallery, type GalleryPage } from "./gallery-page";

// The families that travel with the pages: those the stacks name "… Variable".
const WEB_FAMILIES = [
  ...new Set(
    [...UI_FONTS, ...CODE_FONTS].flatMap((font) =>
      [...font.stack.matchAll(/'([^']+ Variable)'/g)].map((m) => m[1]!),
    ),
  ),
];

interface FaceState {
  family: string;
  status: string;
}

// Loads every declared font face, whatever text the page shows, and reports each.
function loadAllFaces(page: Page): Promise<FaceState[]> {
  return page.evaluate(async () => {
    const faces = [...document.fonts];
    await Promise.allSettled(faces.map((face) => face.load()));
    return faces.map((face) => ({ family: face.family.replace(/^["']|["']$/g, ""), status: face.status }));
  });
}

let browser: Browser;

beforeAll(async () => {
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
});

describe("the gallery under the page policy", () => {
  let gallery: GalleryPage;

  beforeAll(async () => {
    gallery = await openGallery(browser, inject("galleryUrl"));
  });

  test("is served with the application's policy", async () => {
    const response = await gallery.page.request.get(inject("galleryUrl"));
    expect(response.headers()["content-security-policy"]).toBe(inject("policy"));
  });

  test("every web font family is present under its stack name and loads", async () => {
    expect(WEB_FAMILIES).toHaveLength(12);
    const faces = await loadAllFaces(gallery.page);
    for (const family of WEB_FAMILIES) {
      expect(faces.filter((f) => f.family === family).length, family).toBeGreaterThan(0);
      expect(await gallery.page.evaluate((f) => document.fonts.check(`16px '${f}'`), family), family).toBe(true);
    }
    expect(faces.filter((f) => f.status !== "loaded")).toEqual([]);
  });

  test("draws everything, toast and open menu included, without a policy violation", async () => {
    await gallery.page.getByText("Saved the prompt").waitFor();
    await gallery.page.getByRole("menu").waitFor();
    await loadAllFaces(gallery.page);
    expect(gallery.violations).toEqual([]);
  });

  // After the test above, on the same page: the watch sees what the policy refuses.
  test("the policy is in force: a font from a data URL is refused", async () => {
    const status = await gallery.page.evaluate(async () => {
      const face = new FontFace("Inline Probe", "url(data:font/woff2;base64,d09GMgABAAAAAA==)");
      document.fonts.add(face);
      await face.load().catch(() => undefined);
      document.fonts.delete(face);
      return face.status;
    });
    expect(status).toBe("error");
    await expect.poll(() => gallery.violations.map((v) => v.directive), { timeout: 10_000 }).toContain("font-src");
  });
});

describe("the pages' own build under the page policy", () => {
  const origin = inject("pagesOrigin");

  test.skipIf(origin === "").each(["/index.html", "/popup.html"])("%s trips no policy rule, its fonts included", async (path) => {
    const context = await browser.newContext();
    const page = await context.newPage();
    const violations = await watchPolicy(page);
    const response = await page.goto(origin + path);
    expect(response?.headers()["content-security-policy"]).toBe(inject("policy"));
    await page.waitForLoadState("load");
    const faces = await loadAllFaces(page);
    expect(faces.filter((f) => f.status !== "loaded")).toEqual([]);
    expect(violations).toEqual([]);
    await context.close();
  });
});
