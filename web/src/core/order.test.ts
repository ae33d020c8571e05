import { describe, expect, test } from "vitest";
import { compareTitles, movePack, orderPacks, placePrompt, sortPrompts } from "./order";
import { deepFreeze, frozenList, snip } from "./testkit";
import type { Snippet } from "./types";

const NAMES = deepFreeze(["Step 10", "Zebra", "Äpfel", "step 9", "Step 9", "apple", "Öl", "Ol"]);
const titlesOf = (list: readonly Snippet[]): string[] => list.map((p) => p.title);

describe("collation", () => {
  // Titles compare digit runs by value; pack names do not. Swedish sorts Ä and Ö after Z.
  test.each([
    ["en", "titles", ["Äpfel", "apple", "Ol", "Öl", "step 9", "Step 9", "Step 10", "Zebra"]],
    ["sv", "titles", ["apple", "Ol", "step 9", "Step 9", "Step 10", "Zebra", "Äpfel", "Öl"]],
    ["en", "packs", ["Äpfel", "apple", "Ol", "Öl", "Step 10", "step 9", "Step 9", "Zebra"]],
    ["sv", "packs", ["apple", "Ol", "Step 10", "step 9", "Step 9", "Zebra", "Äpfel", "Öl"]],
  ])("%s %s", (locale, kind, expected) => {
    if (kind === "titles") {
      const prompts = deepFreeze(NAMES.map((title) => snip({ title })));
      expect(titlesOf(sortPrompts(prompts, "title", locale))).toEqual(expected);
      expect(titlesOf([...prompts].sort((a, b) => compareTitles(a, b, locale)))).toEqual(expected);
    } else {
      expect(orderPacks(NAMES, null, locale)).toEqual(expected);
    }
  });
});

describe("sortPrompts", () => {
  const list = frozenList(
    { title: "Beta", uses: 3 },
    { title: "Zulu pinned", pinned: true, uses: 0 },
    { title: "Alpha", uses: 3 },
    { title: "Item 10", uses: 1 },
    { title: "Item 9", uses: 1 },
    { title: "No count" },
    { title: "Alpha", uses: 3, text: "second" },
  );

  test.each([
    ["uses", ["Zulu pinned", "Alpha", "Alpha", "Beta", "Item 9", "Item 10", "No count"]],
    ["anything else", ["Zulu pinned", "Alpha", "Alpha", "Beta", "Item 9", "Item 10", "No count"]],
    ["title", ["Zulu pinned", "Alpha", "Alpha", "Beta", "Item 9", "Item 10", "No count"]],
    ["custom", ["Beta", "Zulu pinned", "Alpha", "Item 10", "Item 9", "No count", "Alpha"]],
  ])("%s", (order, expected) => {
    const sorted = sortPrompts(list, order, "en");
    expect(titlesOf(sorted)).toEqual(expected);
    expect(sorted).not.toBe(list);
  });

  test("equal prompts keep their input order", () => {
    expect(sortPrompts(list, "uses", "en").filter((p) => p.title === "Alpha").map((p) => p.text)).toEqual(["", "second"]);
  });

  test("a title added later takes its place among the earlier ones", () => {
    const more = deepFreeze([...list, snip({ title: "Item 95", uses: 1 })]);
    expect(titlesOf(sortPrompts(more, "uses", "en")).slice(4, 7)).toEqual(["Item 9", "Item 10", "Item 95"]);
  });
});

describe("orderPacks", () => {
  test.each([
    [["A", "C", "B"], ["B"], ["B", "A", "C"]],
    // a name listed twice takes its later place (2), which is also the place of every
    // unlisted name (two distinct names are listed), so C and A go alphabetically
    [["A", "C", "B"], ["C", "B", "C"], ["B", "A", "C"]],
    [["Pack 9", "Pack 10"], null, ["Pack 10", "Pack 9"]],
    [["x", "x"], [], ["x", "x"]],
  ])("%j arranged %j", (names, arranged, expected) => {
    expect(orderPacks(deepFreeze(names), arranged && deepFreeze(arranged), "en")).toEqual(expected);
  });
});

describe("movePack", () => {
  const names = deepFreeze(["A", "B", "C", "D"]);
  test.each([
    ["D", "B", false, ["A", "D", "B", "C"]],
    ["A", "C", true, ["B", "C", "A", "D"]],
    ["A", "A", true, ["A", "B", "C", "D"]],
    ["A", "Z", true, ["A", "B", "C", "D"]],
    ["Z", "A", true, ["A", "B", "C", "D"]],
  ])("%s next to %s (after %s)", (name, target, after, expected) => {
    const moved = movePack(names, name, target, after);
    expect(moved).toEqual(expected);
    expect(moved).not.toBe(names);
  });
});

describe("placePrompt", () => {
  const list = frozenList({ id: "a", group: "G1" }, { id: "b", group: "G2" }, { id: "c" }, { id: "d", pack: "P", group: "G1" });
  const ids = (l: readonly Snippet[] | null) => l?.map((p) => `${p.id}:${p.group ?? ""}`);

  test.each([
    ["a", "c", true, false, ["b:G2", "c:", "a:G1", "d:G1"]],
    ["d", "a", false, false, ["d:G1", "a:G1", "b:G2", "c:"]],
    ["a", "c", false, true, ["b:G2", "a:", "c:", "d:G1"]],
    ["c", "b", true, true, ["a:G1", "b:G2", "c:G2", "d:G1"]],
  ])("%s next to %s (after %s, take group %s)", (id, target, after, take, expected) => {
    expect(ids(placePrompt(list, id, target, after, take))).toEqual(expected);
  });

  test("the moved prompt keeps its pack when it takes a group", () => {
    expect(placePrompt(list, "d", "b", false, true)?.find((p) => p.id === "d")).toMatchObject({ pack: "P", group: "G2" });
  });

  test.each([
    ["a", "a"],
    ["x", "a"],
    ["a", "x"],
  ])("%s next to %s is no move", (id, target) => {
    expect(placePrompt(list, id, target, true, true)).toBeNull();
  });
});
