import { describe, expect, test } from "vitest";
import { placeMenu, placeSubmenu } from "./entries";

describe("placeMenu keeps the menu inside the window", () => {
  test.each([
    ["room everywhere", 100, 50, { left: 100, top: 50 }],
    ["near the bottom right corner", 790, 590, { left: 800 - 200 - 8, top: 600 - 300 - 8 }],
    ["left of the window", -20, -5, { left: 4, top: 4 }],
  ])("%s", (_name, x, y, expected) => {
    expect(placeMenu(x, y, 200, 300, 800, 600)).toEqual(expected);
  });

  test("a menu larger than the window sticks to the top left", () => {
    expect(placeMenu(10, 10, 900, 700, 800, 600)).toEqual({ left: 4, top: 4 });
  });
});

describe("placeSubmenu", () => {
  test.each([
    ["fits on the right", { right: 300, top: 100 }, 100, { left: 302, top: 96 }],
    ["opens on the left of the main menu", { right: 700, top: 100 }, 500, { left: 500 - 160 - 2, top: 96 }],
    ["clamped at the bottom", { right: 300, top: 560 }, 100, { left: 302, top: 600 - 200 - 8 }],
  ])("%s", (_name, row, menuLeft, expected) => {
    expect(placeSubmenu(row, menuLeft, 160, 200, 800, 600)).toEqual(expected);
  });
});
