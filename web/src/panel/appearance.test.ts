// @vitest-environment jsdom
import { afterEach, describe, expect, test } from "vitest";
import { applyTheme, isCompact, scaleFromStorage, startingAppearance } from "./appearance";

afterEach(() => {
  localStorage.clear();
  globalThis.__VELLUMO_APPEARANCE__ = undefined;
});

describe("scaleFromStorage", () => {
  test.each([
    [null, 100],
    ["abc", 100],
    ["0", 100],
    ["110", 110],
    [" +125", 125],
    ["110%", 110],
    // A hand-edited value is kept inside the usable range.
    ["20", 75],
    ["-50", 75],
    ["400", 150],
  ])("%j reads as %i", (text, scale) => expect(scaleFromStorage(text)).toBe(scale));
});

describe("isCompact", () => {
  test.each([
    ["compact", true],
    ["comfortable", false],
    ["Compact", false],
    [null, false],
  ])("density %j", (density, compact) => {
    if (density !== null) localStorage.setItem("density", density);
    expect(isCompact()).toBe(compact);
  });
});

describe("startingAppearance", () => {
  test.each([
    [undefined, undefined],
    [null, undefined],
    ["light", undefined],
    [{}, {}],
    [{ theme: "light", palette: 3, scale: "110", other: "x" }, { theme: "light", scale: "110" }],
  ])("%j gives %j", (given, prefs) => expect(startingAppearance(given)).toEqual(prefs));
});

// The settings the native side gave the window draw the page until storage holds a
// copy of its own, which then wins.
describe("applyTheme without a fallback", () => {
  test.each([
    [{ theme: "light", palette: "clay" }, null, false, "clay"],
    [{ theme: "dark" }, null, true, "instrument"],
    [{ theme: "light" }, "dark", true, "instrument"],
    [undefined, null, true, "instrument"],
  ])("given %j, storage %j", (given, stored, dark, palette) => {
    globalThis.__VELLUMO_APPEARANCE__ = given;
    if (stored !== null) localStorage.setItem("theme", stored);
    applyTheme();
    expect(document.documentElement.classList.contains("dark")).toBe(dark);
    expect(document.documentElement.getAttribute("data-theme")).toBe(palette);
  });
});
