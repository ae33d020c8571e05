import { describe, expect, test } from "vitest";
import { normalizeTag, PACK_COLORS, packColor, TAG_COLORS, tagColor, tagsByCount } from "./tags";
import { frozenList } from "./testkit";

test.each([
  ["Code Review!", "codereview"],
  ["snake_case-Tag 2", "snake_case-tag2"],
  ["日本語 ✓", ""],
  [undefined, ""],
  ["\u212a", "k"],
])("normalizeTag(%j) = %j", (text, tag) => {
  expect(normalizeTag(text)).toBe(tag);
});

test("tagsByCount: most used first, equal counts in order of first occurrence, repeats count", () => {
  const prompts = frozenList({ tags: ["b", "a"] }, { tags: ["c", "c"] }, { tags: ["a", "b", "d"] }, {});
  expect(tagsByCount(prompts)).toEqual(["b", "a", "c", "d"]);
});

describe("tagColor", () => {
  test.each([
    ["DEBUG", "#e57a76"],
    ["abc", "#5fb2e8"],
    ["", "#e57a76"],
    [undefined, "#e57a76"],
    ["constructor", tagColor("CONSTRUCTOR")],
    // U+1F600: its high surrogate 0xD83D goes into the hash: (0xD83D) mod 8 = 5
    ["\u{1f600}", "#ea8c4b"],
  ])("%j", (tag, color) => {
    expect(tagColor(tag)).toBe(color);
  });

  test("every colour is one of the eight", () => {
    const palette = new Set(Object.values(TAG_COLORS));
    for (const t of ["zz", "x1", "__proto__", "toString", "ÄÖ"]) expect(palette.has(tagColor(t))).toBe(true);
  });
});

test("PACK_COLORS and packColor", () => {
  expect(PACK_COLORS.map((c) => c.id)).toEqual(["red", "orange", "amber", "green", "blue", "purple"]);
  expect(packColor("blue")).toEqual({ id: "blue", label: "Blue", token: "param-builtin", cssVar: "--param-builtin" });
  expect([packColor("teal"), packColor(""), packColor(undefined), packColor("Blue")]).toEqual([null, null, null, null]);
  expect(Object.isFrozen(PACK_COLORS[0])).toBe(true);
});
