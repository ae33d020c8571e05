// The appearance in a real browser: the tokens of every palette and mode as the style
// sheet computes them, the root element for what local storage holds, and the system
// dark mode followed while the theme is "system".
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, inject, test } from "vitest";
import { CODE_FONTS, UI_FONTS } from "../../src/panel/appearance";
import { launchChromium } from "./chromium";
import { MODES, PALETTE_IDS, applyStorage, openGallery } from "./gallery-page";

const TOKENS = [
  "--background", "--sidebar", "--segment-track", "--secondary", "--muted", "--card", "--popover",
  "--segment-active", "--band", "--hover", "--code-ground",
  "--foreground", "--card-foreground", "--popover-foreground", "--secondary-foreground",
  "--muted-foreground", "--heading", "--heading-strong",
  "--border", "--input", "--ring", "--focus", "--link",
  "--primary", "--primary-foreground", "--destructive", "--warn", "--success",
  "--param-builtin", "--param-builtin-bg", "--param-field", "--param-field-bg", "--param-config", "--param-config-bg",
  "--panel-head", "--panel-body", "--panel-edge",
  "--shadow-shell", "--shadow-pop", "--shadow-segment", "--shadow-card",
  "--chip-tint", "--chip-edge", "--radius", "--search-radius",
];

type Character = [background: string, foreground: string, primary: string, primaryForeground: string, focus: string, link: string, chipTint: string];

// The values that give each palette its character, light then dark.
const CHARACTER: Record<string, Record<string, Character>> = {
  instrument: {
    light: ["#fff", "#1a1d21", "#1a1d21", "#fff", "#0b7fb4", "#0a76a6", "12%"],
    dark: ["#15181b", "#e8ebee", "#f2f4f6", "#15181b", "#4cc2f5", "#4cc2f5", "16%"],
  },
  indigo: {
    light: ["#fff", "#0f1118", "#5563f0", "#fff", "#7380ff", "#5563f0", "10%"],
    dark: ["#0b0c11", "#e6e7e7", "#5661f2", "#fff", "#7380ff", "#7380ff", "10%"],
  },
  clay: {
    light: ["#faf9f5", "#1f1e1d", "#b5532f", "#fff", "#c96442", "#a84d2d", "10%"],
    dark: ["#141414", "#e8e6df", "#b5532f", "#fff", "#d97757", "#d97757", "10%"],
  },
  graphite: {
    light: ["#fff", "#262626", "#111", "#fff", "#111", "#000", "0%"],
    dark: ["#101010", "#dcdcdc", "#f2f2f2", "#101010", "#fff", "#fff", "0%"],
  },
  plum: {
    light: ["#fdf9fb", "#241526", "#a8265f", "#fff", "#c03a76", "#b02a66", "14%"],
    dark: ["#18111c", "#efe6f0", "#f28ab2", "#18111c", "#f28ab2", "#f28ab2", "18%"],
  },
};

// `--radius`, `--search-radius` and `--chip-edge`, the same in both modes.
const SHAPES: Record<string, [radius: string, searchRadius: string, chipEdge: string]> = {
  instrument: ["4px", "4px", "0%"],
  indigo: ["10px", "999px", "35%"],
  clay: ["8px", "8px", "25%"],
  graphite: ["4px", "4px", "45%"],
  plum: ["12px", "12px", "20%"],
};

const INSTRUMENT_PARAMS: Record<string, string[]> = {
  light: ["#0b6f9e", "#e3f2fb", "#8a5a05", "#fbf1dc", "#9a2a8c", "#f9e6f5"],
  dark: ["#63c8f2", "#173040", "#f0c25a", "#3a2e12", "#ea8fdc", "#3b1e37"],
};

const EQUAL: string[][] = [
  ["--segment-track", "--sidebar"],
  ["--muted", "--panel-body", "--secondary"],
  ["--popover", "--panel-head", "--card"],
  ["--card-foreground", "--popover-foreground", "--secondary-foreground", "--foreground"],
  ["--ring", "--focus"],
];

// The alpha of a computed colour ("rgb(…)", "rgba(…, a)" or "color(srgb … / a)").
function alphaOf(color: string): number {
  const slash = /\/\s*([\d.]+)\)$/.exec(color);
  if (slash) return Number(slash[1]);
  const rgba = /^rgba\(.*,\s*([\d.]+)\)$/.exec(color);
  return rgba ? Number(rgba[1]) : 1;
}

let browser: Browser;
let page: Page;

beforeAll(async () => {
  browser = await launchChromium();
  ({ page } = await openGallery(browser, inject("galleryUrl")));
});

afterAll(async () => {
  await browser?.close();
});

function readTokens(): Promise<Record<string, string>> {
  return page.evaluate((names) => {
    const style = getComputedStyle(document.documentElement);
    return Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name).trim()]));
  }, TOKENS);
}

describe("theme tokens", () => {
  const sets = PALETTE_IDS.flatMap((palette) => MODES.map((mode) => [palette, mode] as const));

  test.each(sets)("%s in %s mode", async (palette, mode) => {
    await applyStorage(page, { theme: mode, palette });
    const t = await readTokens();

    for (const name of TOKENS) expect(t[name], name).not.toBe("");
    const [background, foreground, primary, primaryForeground, focus, link, chipTint] = CHARACTER[palette]![mode]!;
    expect([t["--background"], t["--foreground"], t["--primary"], t["--primary-foreground"], t["--focus"], t["--link"], t["--chip-tint"]])
      .toEqual([background, foreground, primary, primaryForeground, focus, link, chipTint]);
    const [radius, searchRadius, chipEdge] = SHAPES[palette]!;
    expect([t["--radius"], t["--search-radius"], t["--chip-edge"]]).toEqual([radius, searchRadius, chipEdge]);
    for (const group of EQUAL) {
      expect(group.map((name) => t[name]), group.join(" = ")).toEqual(group.map(() => t[group[0]!]));
    }
    expect(t["--panel-edge"]).toBe(palette === "instrument" ? "transparent" : t["--border"]);
    if (palette === "instrument") {
      expect(["--param-builtin", "--param-builtin-bg", "--param-field", "--param-field-bg", "--param-config", "--param-config-bg"].map((n) => t[n]))
        .toEqual(INSTRUMENT_PARAMS[mode]);
    }

    // The utility classes and own classes draw with these tokens.
    const drawn = await page.evaluate(() => {
      const style = (selector: string) => getComputedStyle(document.querySelector(selector)!);
      const tag = style("[data-probe=tag-tint] > *");
      return {
        scheme: getComputedStyle(document.documentElement).colorScheme,
        searchRadius: style("[data-probe=search]").borderTopLeftRadius,
        chipRadius: style("[data-probe=chip]").borderTopLeftRadius,
        tagGround: tag.backgroundColor,
        tagEdge: tag.borderTopColor,
      };
    });
    expect(drawn.scheme).toBe(mode);
    expect(drawn.searchRadius).toBe(searchRadius);
    expect(Number.parseFloat(drawn.chipRadius)).toBeCloseTo(Number.parseFloat(radius) * 0.6, 3);
    expect(alphaOf(drawn.tagGround)).toBeCloseTo(Number.parseFloat(chipTint) / 100, 3);
    expect(alphaOf(drawn.tagEdge)).toBeCloseTo(Number.parseFloat(chipEdge) / 100, 3);
  });
});

describe("applyTheme", () => {
  const SYSTEM = UI_FONTS[0]!.stack;
  const CASCADIA = CODE_FONTS[0]!.stack;
  const stack = (id: string) => [...UI_FONTS, ...CODE_FONTS].find((f) => f.id === id)!.stack;
  const DEFAULT = { dark: true, palette: "instrument", fontSize: "16px", font: SYSTEM, mono: CASCADIA };

  function readRoot(): Promise<typeof DEFAULT> {
    return page.evaluate(() => {
      const root = document.documentElement;
      return {
        dark: root.classList.contains("dark"),
        palette: root.getAttribute("data-theme") ?? "",
        fontSize: getComputedStyle(root).fontSize,
        font: root.style.getPropertyValue("--app-font"),
        mono: root.style.getPropertyValue("--app-mono"),
      };
    });
  }

  // Rows run in order on one page, so each also shows that nothing of the row before stays.
  test.each<[Record<string, string>, Partial<typeof DEFAULT>]>([
    [{}, {}],
    [{ theme: "light" }, { dark: false }],
    [{ theme: "dark" }, {}],
    [{ theme: "solarized" }, {}],
    [{ theme: "system" }, { dark: false }],
    [{ palette: "clay" }, { palette: "clay" }],
    [{ palette: "Indigo" }, {}],
    [{ palette: "ocean" }, {}],
    [{ scale: "90" }, { fontSize: "14.4px" }],
    [{ scale: "110" }, { fontSize: "17.6px" }],
    [{ scale: "125" }, { fontSize: "20px" }],
    [{ scale: "abc" }, {}],
    [{ scale: "0" }, {}],
    [{ scale: "110%" }, { fontSize: "17.6px" }],
    // A hand-edited scale is held to 75 to 150.
    [{ scale: "400" }, { fontSize: "24px" }],
    [{ scale: "-20" }, { fontSize: "12px" }],
    [{ font: "inter" }, { font: stack("inter") }],
    [{ font: "unknown-font" }, {}],
    [{ font: "" }, {}],
    [{ codeFont: "jetbrains-mono" }, { mono: stack("jetbrains-mono") }],
    [{ codeFont: "" }, {}],
    [
      { theme: "light", palette: "plum", scale: "125", font: "serif", codeFont: "source-code-pro" },
      { dark: false, palette: "plum", fontSize: "20px", font: stack("serif"), mono: stack("source-code-pro") },
    ],
  ])("%j", async (storage, changed) => {
    await applyStorage(page, storage);
    expect(await readRoot()).toEqual({ ...DEFAULT, ...changed });
    // The same storage gives the same root.
    await applyStorage(page, storage);
    expect(await readRoot()).toEqual({ ...DEFAULT, ...changed });
  });

  // Sets the system's preference and waits until the page has heard of the change.
  async function systemScheme(scheme: "light" | "dark"): Promise<void> {
    const heard = await page.evaluate(() => {
      const w = window as unknown as { __schemeChanges?: number };
      if (w.__schemeChanges === undefined) {
        w.__schemeChanges = 0;
        matchMedia("(prefers-color-scheme: dark)").addEventListener("change", () => void (w.__schemeChanges! += 1));
      }
      return w.__schemeChanges;
    });
    await page.emulateMedia({ colorScheme: scheme });
    await page.waitForFunction((n) => (window as unknown as { __schemeChanges: number }).__schemeChanges > n, heard);
  }

  const isDark = () => page.evaluate(() => document.documentElement.classList.contains("dark"));

  test("theme system follows the system's dark preference; light and dark keep to themselves", async () => {
    await page.emulateMedia({ colorScheme: "light" });
    await applyStorage(page, { theme: "system" });
    expect(await isDark()).toBe(false);
    await systemScheme("dark");
    expect(await isDark()).toBe(true);
    await systemScheme("light");
    expect(await isDark()).toBe(false);

    await applyStorage(page, { theme: "light" });
    await systemScheme("dark");
    expect(await isDark()).toBe(false);

    await applyStorage(page, { theme: "dark" });
    await systemScheme("light");
    expect(await isDark()).toBe(true);

    // The theme is read at each change, not when the page applied it.
    await page.evaluate(() => localStorage.setItem("theme", "system"));
    await systemScheme("dark");
    await systemScheme("light");
    expect(await isDark()).toBe(false);
  });
});
