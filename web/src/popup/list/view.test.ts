import { describe, expect, test } from "vitest";
import { orderPacks } from "../../core/order";
import { parseQuery } from "../../core/query";
import { rankSnippets } from "../../core/rank";
import { frozenList } from "../../core/testkit";
import { groupKey, groupOrder, type Folds } from "../../core/tree";
import { buildView, firstItems, moveSelection, rowAfterFold, selectedItem, type Items, type ListView, type Selection } from "./view";

// Work: two loose prompts, group "Notes" (2), group "Bugs" (1), one pinned prompt.
// Alpha: one prompt. A prompt without a pack is in "My prompts".
const library = frozenList(
  { id: "w1", title: "W one", pack: "Work", uses: 9 },
  { id: "n1", title: "N one", pack: "Work", group: "Notes", uses: 8 },
  { id: "w2", title: "W two", pack: "Work", uses: 7 },
  { id: "b1", title: "B one", pack: "Work", group: "Bugs", uses: 6 },
  { id: "n2", title: "N two", pack: "Work", group: "Notes", uses: 5 },
  { id: "pw", title: "Pinned work", pack: "Work", pinned: true, pinnedAt: 1 },
  { id: "a1", title: "A one", pack: "Alpha", uses: 3 },
  { id: "m1", title: "Mine", uses: 2 },
  { id: "d1", title: "New prompt", text: "  ", pack: "Alpha" },
);

const folds = (packs: string[] = [], groups: [string, string][] = []): Folds => ({
  packs: new Set(packs),
  groups: new Set(groups.map(([p, g]) => groupKey(p, g))),
});

function view(query: string, f: Folds = folds(), arranged: string[] | null = null): ListView {
  return buildView(rankSnippets(query, library, "en"), {
    search: parseQuery(query).text !== "",
    packOrder: (names) => orderPacks(names, arranged, "en"),
    groupPlaces: groupOrder(library, "My prompts"),
    folds: f,
    colorOf: (p) => (p === "Work" ? "blue" : null),
  });
}

// The items as short words: "P:Work(5)" pack header, "G:Notes(2)" group header,
// "#id" a row, "*id" a pinned row; "+" marks a folded header.
const all = <T,>(items: Items<T>): T[] => firstItems(items, items.length);

// The items the selection rests on, in the order ↓ walks them from the top.
function stops(v: ListView): number[] {
  const out: number[] = [];
  let sel: Selection = { row: -1, header: { pack: "none" } };
  for (;;) {
    sel = moveSelection(v, sel, 1);
    const at = selectedItem(v, sel.row, sel.header);
    if (out.includes(at)) return out;
    out.push(at);
  }
}

const words = (v: ListView) =>
  all(v.items).map((it) => {
    switch (it.kind) {
      case "title":
        return `${it.section}(${it.count})`;
      case "pack":
        return `P:${it.pack}(${it.count})${it.folded ? "+" : ""}`;
      case "group":
        return `G:${it.group}(${it.count})${it.folded ? "+" : ""}`;
      case "row":
        return `${it.pinnedSection ? "*" : "#"}${it.entry.s.id}`;
    }
  });

describe("sections", () => {
  test("pinned first, then packs alphabetically with loose prompts before groups in library order; drafts left out", () => {
    expect(words(view(""))).toEqual([
      "pinned(1)", "*pw",
      "P:Alpha(1)", "#a1",
      "P:My prompts(1)", "#m1",
      // the pinned prompt counts in its pack but is listed once
      "P:Work(6)", "#w1", "#w2", "G:Notes(2)", "#n1", "#n2", "G:Bugs(1)", "#b1",
    ]);
  });

  test("the registry order when arranged, other packs after it", () => {
    expect(words(view("", folds(), ["Work", "Alpha"])).filter((w) => w.startsWith("P:"))).toEqual([
      "P:Work(6)", "P:Alpha(1)", "P:My prompts(1)",
    ]);
  });

  test("text search: one Results section in rank order, every row a stop, folds ignored", () => {
    const v = view("one", folds(["Work"]));
    expect(v.search).toBe(true);
    expect(words(v)[0]).toBe("results(4)");
    expect(all(v.rows).map((r) => r.entry.s.id).sort()).toEqual(["a1", "b1", "n1", "w1"]);
    expect(stops(v)).toEqual([1, 2, 3, 4]);
  });

  test("folded pack and group: headers stay (and are stops), their rows go", () => {
    const v = view("", folds(["Alpha"], [["Work", "Notes"]]));
    expect(words(v)).toEqual([
      "pinned(1)", "*pw",
      "P:Alpha(1)+",
      "P:My prompts(1)", "#m1",
      "P:Work(6)", "#w1", "#w2", "G:Notes(2)+", "G:Bugs(1)", "#b1",
    ]);
    expect(v.foldedSections).toBe(2);
    expect(stops(v).map((i) => words(v)[i])).toEqual([
      "*pw", "P:Alpha(1)+", "P:My prompts(1)", "#m1", "P:Work(6)", "#w1", "#w2", "G:Notes(2)+", "G:Bugs(1)", "#b1",
    ]);
    expect(all(v.rows).map((r) => r.row)).toEqual([0, 1, 2, 3, 4]);
  });

  test("a folded group of a folded pack is not counted as a folded section", () => {
    expect(view("", folds(["Work"], [["Work", "Notes"]])).foldedSections).toBe(1);
  });
});

describe("moving over stops", () => {
  const v = view("", folds(["Alpha"]));
  const at = (s: Selection) => (s.header ? `H:${s.header.group ?? s.header.pack}` : `R:${v.rows.at(s.row)!.entry.s.id}`);
  test.each([
    ["down from the pinned row to a pack header", { row: 0, header: null }, 1, "H:Alpha"],
    ["down from a header to its next stop", { row: 0, header: { pack: "Alpha" } }, 1, "H:My prompts"],
    ["up from a header to the row above it", { row: 0, header: { pack: "Alpha" } }, -1, "R:pw"],
    ["up from the first stop wraps to the last", { row: 0, header: null }, -1, "R:b1"],
    ["down from the last stop wraps to the first", { row: 6, header: null }, 1, "R:pw"],
    ["down from no stop goes to the first", { row: 0, header: { pack: "Gone" } }, 1, "R:pw"],
    ["up from no stop goes to the last", { row: 0, header: { pack: "Gone" } }, -1, "R:b1"],
  ] as [string, Selection, 1 | -1, string][])("%s", (_, from, dir, to) => {
    expect(at(moveSelection(v, from, dir))).toBe(to);
  });
});

describe("the selection when folding", () => {
  const open = view("");
  const id = (v: ListView, row: number) => v.rows.at(row)?.entry.s.id;
  test.each([
    // selected row, target, folds after, expected prompt
    ["a pinned row keeps its prompt", "pw", { pack: "Work" }, folds(["Work"]), "pw"],
    ["a row of another pack keeps its prompt", "a1", { pack: "Work" }, folds(["Work"]), "a1"],
    ["a row in another group keeps its prompt", "w2", { pack: "Work", group: "Notes" }, folds([], [["Work", "Notes"]]), "w2"],
    ["folding its pack moves to where the pack's first row was (now the row after)", "m1", { pack: "My prompts" }, folds(["My prompts"]), "w1"],
    ["folding its own group: where the group's first row was", "n2", { pack: "Work", group: "Notes" }, folds([], [["Work", "Notes"]]), "b1"],
    ["folding the last pack: the last row", "b1", { pack: "Work" }, folds(["Work"]), "m1"],
  ] as const)("%s", (_, selectedId, target, after, expected) => {
    const row = all(open.rows).findIndex((r) => r.entry.s.id === selectedId);
    const next = view("", after);
    expect(id(next, rowAfterFold(open, next, row, target, false))).toBe(expected);
  });

  test("unfolding moves to the first unpinned row of what opened", () => {
    const closed = view("", folds(["Work"]));
    const row = all(closed.rows).findIndex((r) => r.entry.s.id === "m1");
    // m1 lies in another pack: it keeps its prompt
    expect(id(open, rowAfterFold(closed, open, row, { pack: "Work" }, true))).toBe("m1");
    // with the selection on the pinned row of Work... still another section: kept
    expect(id(open, rowAfterFold(closed, open, 0, { pack: "Work" }, true))).toBe("pw");
    // a selection that lay where Work's rows were (past the end) moves to Work's first row
    expect(id(open, rowAfterFold(closed, open, 99, { pack: "Work" }, true))).toBe("w1");
  });
});
