// @vitest-environment jsdom
import { afterEach, describe, expect, test } from "vitest";
import { isCompact, scaleFromStorage } from "./appearance";

afterEach(() => localStorage.clear());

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
