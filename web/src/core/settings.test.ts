import { describe, expect, test } from "vitest";
import { isSaveError, plural, resolvePalette, resolveTheme, sidebarWidth } from "./settings";

test.each([
  ["light", false, "light"],
  ["light", true, "light"],
  ["system", true, "dark"],
  ["system", false, "light"],
  [undefined, false, "dark"],
  ["Light", false, "dark"],
  ["solarized", false, "dark"],
])("resolveTheme(%j, dark %s)", (mode, dark, resolved) => {
  expect(resolveTheme(mode, dark)).toBe(resolved);
});

test.each([
  ["plum", "plum"],
  ["Indigo", "instrument"],
  [undefined, "instrument"],
  ["constructor", "instrument"],
])("resolvePalette(%j)", (palette, id) => {
  expect(resolvePalette(palette)).toBe(id);
});

describe("sidebarWidth", () => {
  test.each([
    ["300", 1000, 16, { width: 300, min: 208, max: 512 }],
    ["100", 1000, 16, { width: 208, min: 208, max: 512 }],
    ["900", 1000, 16, { width: 512, min: 208, max: 512 }],
    [" 300 ", 1000, 16, { width: 300, min: 208, max: 512 }],
    [300.5, 1000, 16, { width: 301, min: 208, max: 512 }],
    ["300px", 1000, 16, { width: null, min: 208, max: 512 }],
    ["  ", 1000, 16, { width: null, min: 208, max: 512 }],
    [undefined, 1000, 16, { width: null, min: 208, max: 512 }],
    ["Infinity", 1000, 16, { width: null, min: 208, max: 512 }],
    ["300", 560, 16, { width: 272, min: 208, max: 272 }],
    ["300", 400, 16, { width: 208, min: 208, max: 208 }],
    ["300", 1400, 20, { width: 300, min: 260, max: 640 }],
    ["300", 1000, 0, { width: 300, min: 208, max: 512 }],
  ])("%j in %i px at %i px", (stored, windowWidth, root, bounds) => {
    expect(sidebarWidth(stored, windowWidth, root)).toEqual(bounds);
  });
});

test.each([
  [1, "line", undefined, "1 line"],
  [0, "line", undefined, "0 lines"],
  [2, "line", undefined, "2 lines"],
  [2, "entry", "entries", "2 entries"],
  [1, "entry", "entries", "1 entry"],
  [1234, "line", undefined, "1,234 lines"],
])("plural(%i, %s, %s)", (n, noun, pl, text) => {
  expect(plural(n, noun, pl, "en")).toBe(text);
});

test("plural writes the count in the locale's number form", () => {
  expect(plural(1234, "Zeile", "Zeilen", "de")).toBe("1.234 Zeilen");
});

test.each([
  [{ kind: "stale", revision: 3 }, true],
  [Object.create({ kind: "failed" }), true],
  ["stale", false],
  [null, false],
  [undefined, false],
  [42, false],
  [{ message: "x" }, false],
])("isSaveError(%j)", (value, expected) => {
  expect(isSaveError(value)).toBe(expected);
});

test("a locale tag that cannot be read falls back instead of failing", () => {
  expect(plural(2, "line", undefined, "not a locale!")).toMatch(/^2 lines$/);
});
