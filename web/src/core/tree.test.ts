import { describe, expect, test } from "vitest";
import { deepFreeze, frozenList } from "./testkit";
import { displayOrder, groupKey, groupOrder, groupsIn, moveGroup, packTree, treeRows, type Folds } from "./tree";
import type { Snippet } from "./types";

const DEF = "My prompts";
const ids = (list: readonly Snippet[] | null | undefined) => list?.map((p) => p.id);

describe("packTree", () => {
  const prompts = frozenList(
    { id: "1", pack: "Work", group: "Notes" },
    { id: "2", pack: "" },
    { id: "3", pack: "Work" },
    { id: "4", pack: "Work", group: "notes" },
    { id: "5", pack: "Zed" },
    { id: "6", pack: "Work", group: "Notes" },
    { id: "7", pack: "Alpha" },
  );

  test("listed packs first (empty ones too), then packs met through prompts alphabetically", () => {
    const tree = packTree(prompts, deepFreeze(["Work", "Empty"]), DEF, "en");
    expect(tree.map((n) => [n.name, n.count])).toEqual([
      ["Work", 4],
      ["Empty", 0],
      ["Alpha", 1],
      [DEF, 1],
      ["Zed", 1],
    ]);
    const work = tree[0]!;
    expect(ids(work.ungrouped)).toEqual(["3"]);
    // groups compare exactly: Notes and notes are two groups, in order of first occurrence
    expect(work.groups.map((g) => [g.name, ids(g.items)])).toEqual([
      ["Notes", ["1", "6"]],
      ["notes", ["4"]],
    ]);
    expect(tree[1]).toEqual({ name: "Empty", count: 0, ungrouped: [], groups: [] });
  });

  test("groupOrder numbers group keys by first occurrence; groupsIn sorts a pack's groups", () => {
    expect([...groupOrder(prompts, DEF)]).toEqual([
      [groupKey("Work", "Notes"), 0],
      [groupKey("Work", "notes"), 1],
    ]);
    const more = deepFreeze([...prompts, ...frozenList({ pack: "", group: "b 10" }, { pack: "", group: "b 9" }, { group: "a" })]);
    expect(groupsIn(more, DEF, DEF, "en")).toEqual(["a", "b 10", "b 9"]);
  });

  test("packs and groups named like object members are ordinary names", () => {
    const odd = frozenList({ id: "1", pack: "__proto__", group: "constructor" }, { id: "2", pack: "toString" });
    expect(packTree(odd, [], DEF, "en").map((n) => [n.name, n.count, n.groups.map((g) => g.name)])).toEqual([
      ["__proto__", 1, ["constructor"]],
      ["toString", 1, []],
    ]);
    expect([...groupOrder(odd, DEF)]).toEqual([[groupKey("__proto__", "constructor"), 0]]);
    expect(groupsIn(odd, "__proto__", DEF)).toEqual(["constructor"]);
  });

  test("every group key of a pack begins with the key of the pack and the empty group", () => {
    expect(groupKey("Work", "Notes").startsWith(groupKey("Work", ""))).toBe(true);
    expect(groupKey("Workshop", "x").startsWith(groupKey("Work", ""))).toBe(false);
  });
});

describe("displayOrder", () => {
  const prompts = frozenList(
    { id: "a", pack: "B", uses: 1 },
    { id: "b", pack: "A", group: "g", uses: 5 },
    { id: "c", pack: "A", uses: 2 },
    { id: "d", pack: "B", group: "h", uses: 9 },
  );
  test.each([
    ["custom", true, ["a", "b", "c", "d"]],
    ["uses", false, ["d", "b", "c", "a"]],
    ["uses", true, ["c", "b", "a", "d"]],
  ])("%s, grouped %s", (order, grouped, expected) => {
    expect(ids(displayOrder(prompts, order, grouped, [], DEF, "en"))).toEqual(expected);
  });
});

describe("moveGroup", () => {
  // Pack P: ungrouped u1 sits between groups g1 and g2; another pack's prompt in between.
  const prompts = frozenList(
    { id: "g1a", pack: "P", group: "g1" },
    { id: "x", pack: "Q", group: "g1" },
    { id: "u1", pack: "P" },
    { id: "g2a", pack: "P", group: "g2" },
    { id: "g1b", pack: "P", group: "g1" },
    { id: "g3a", pack: "P", group: "g3" },
  );

  test("swaps with the neighbour, puts ungrouped prompts first and gathers each group", () => {
    expect(ids(moveGroup(prompts, "P", "g2", -1, DEF))).toEqual(["u1", "x", "g2a", "g1a", "g1b", "g3a"]);
    expect(ids(moveGroup(prompts, "P", "g2", 1, DEF))).toEqual(["u1", "x", "g1a", "g1b", "g3a", "g2a"]);
  });

  test.each([
    ["g1", -1],
    ["g3", 1],
    ["nope", 1],
    ["", 1],
  ])("%s by %i is no move", (group, step) => {
    expect(moveGroup(prompts, "P", group, step, DEF)).toBeNull();
  });

  test("prompts without a pack belong to the default pack", () => {
    const bare = frozenList({ id: "1", group: "a" }, { id: "2", group: "b" });
    expect(ids(moveGroup(bare, DEF, "b", -1, DEF))).toEqual(["2", "1"]);
  });
});

describe("treeRows", () => {
  const tree = deepFreeze(
    packTree(
      frozenList({ id: "1", pack: "A" }, { id: "2", pack: "A", group: "g" }, { id: "3", pack: "B", group: "h" }),
      ["A", "B", "Empty"],
      DEF,
      "en",
    ),
  );
  const keys = (folds: Folds, filtering: boolean) => treeRows(tree, folds, filtering).map((r) => `${r.key}${"expanded" in r ? (r.expanded ? "+" : "-") : ""}`);

  test("open folds show everything, with levels and parents", () => {
    const rows = treeRows(tree, { packs: new Set(), groups: new Set() }, false);
    expect(rows).toEqual([
      { kind: "pack", key: "pack:A", name: "A", count: 2, level: 1, expanded: true, hasChildren: true },
      { kind: "prompt", key: "snip:1", id: "1", level: 2, parent: "pack:A" },
      {
        kind: "group",
        key: `group:A\u0000g`,
        pack: "A",
        group: "g",
        count: 1,
        level: 2,
        expanded: true,
        hasChildren: true,
        parent: "pack:A",
      },
      { kind: "prompt", key: "snip:2", id: "2", level: 3, parent: `group:A\u0000g` },
      { kind: "pack", key: "pack:B", name: "B", count: 1, level: 1, expanded: true, hasChildren: true },
      { kind: "group", key: `group:B\u0000h`, pack: "B", group: "h", count: 1, level: 2, expanded: true, hasChildren: true, parent: "pack:B" },
      { kind: "prompt", key: "snip:3", id: "3", level: 3, parent: `group:B\u0000h` },
      { kind: "pack", key: "pack:Empty", name: "Empty", count: 0, level: 1, expanded: true, hasChildren: false },
    ]);
  });

  test("a folded pack shows only its row; a folded group only its row", () => {
    expect(keys({ packs: new Set(["A"]), groups: new Set([groupKey("B", "h")]) }, false)).toEqual([
      "pack:A-",
      "pack:B+",
      `group:B\u0000h-`,
      "pack:Empty+",
    ]);
  });

  test("while filtering, folds are ignored and empty packs show folded", () => {
    expect(keys({ packs: new Set(["A", "B"]), groups: new Set([groupKey("A", "g")]) }, true)).toEqual([
      "pack:A+",
      "snip:1",
      `group:A\u0000g+`,
      "snip:2",
      "pack:B+",
      `group:B\u0000h+`,
      "snip:3",
      "pack:Empty-",
    ]);
  });
});
