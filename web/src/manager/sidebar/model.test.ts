import { describe, expect, test } from "vitest";
import type { Snippet } from "../../core";
import { parseQuery, queryMatcher } from "../../core/query";
import { buildTree, filterLibrary, filterMatches, filterStatus, moveStatus, queryPieces, rangeBetween, titleMarks } from "./model";

const s = (id: string, pack: string, group = "", title = id, extra: Partial<Snippet> = {}): Snippet => ({
  id,
  title,
  text: "",
  pack,
  group,
  ...extra,
});

const library: Snippet[] = [
  s("a", "Work", "", "Alpha", { tags: ["plan"] }),
  s("b", "Work", "Mail", "Beta", { tags: ["plan"] }),
  s("c", "Home", "", "Gamma", { tags: ["plan"] }),
  s("d", "", "", "Delta"),
];

describe("filtering", () => {
  test("a prompt without a pack matches @my as My prompts", () => {
    expect(filterLibrary(library, "@my", null, "custom").shown.map((p) => p.id)).toEqual(["d"]);
  });

  test.each([
    ["no scope, packs view", null, true, "3 matches in 2 packs", 0],
    ["no scope, one list", null, false, "3 matches", 0],
    ["scope of a pack", { pack: "Work" }, true, "2 in Work", 1],
    ["scope of a group", { pack: "Work", group: "Mail" }, true, "1 in Mail", 2],
  ])("status: %s", (_name, scope, grouped, text, elsewhere) => {
    const f = filterLibrary(library, "#plan", scope, "custom");
    const packs = new Set(f.shown.map((p) => p.pack)).size;
    expect(filterStatus(f, scope, grouped, packs)).toEqual({ text, elsewhere });
  });

  test("no matches anywhere; an inactive filter has no status", () => {
    expect(filterStatus(filterLibrary(library, "zzz", null, "uses"), null, true, 0)?.text).toBe("No matches");
    expect(filterStatus(filterLibrary(library, "  ", null, "uses"), null, true, 0)).toBeNull();
  });

  test("one match reads singular", () => {
    const f = filterLibrary(library, "gamma", null, "uses");
    expect(filterStatus(f, null, true, 1)?.text).toBe("1 match in 1 pack");
  });
});

// A filter typed and taken back a key at a time looks among the matches it keeps; what
// it finds must be what a filter of the whole library finds.
describe("filter kept between keys", () => {
  const many: Snippet[] = Array.from({ length: 60 }, (_, i) =>
    s(`p${i}`, i % 3 ? "Work" : "", i % 4 ? `G${i % 5}` : "", `Prompt ${i} on ${["deploy", "review", "notes"][i % 3]}`, {
      tags: [`t${i % 6}`],
      text: i % 2 ? "a script to run" : "Plain words",
    }),
  );
  const typed = ["p", "pr", "prompt 1", "prompt 1 ", "prompt 12", "prompt 1", "prompt", "prompt #t", "prompt #t3", "prompt #t", "prompt >g2", "@my", "@my scr", "@m", "scr", "Prompt 1", "x", ""];

  test("each key's matches are the whole library's, in order", () => {
    for (const query of typed) {
      if (query.trim() === "") continue;
      const whole = many.filter(queryMatcher(parseQuery(query), "My prompts"));
      expect(filterMatches(many, query).map((p) => p.id), query).toEqual(whole.map((p) => p.id));
    }
  });

  test("a key that leaves the matches as they were gives the same list", () => {
    const list = [...many];
    const before = filterMatches(list, "prompt 1");
    expect(filterMatches(list, "prompt 1 ")).toBe(before);
    expect(filterMatches(list, "Prompt 1")).toBe(before);
    expect(filterMatches(list, "promp")).toBe(filterMatches(list, "prompt"));
    const narrower = filterMatches(list, "prompt 12");
    expect(narrower).not.toBe(before);
    expect(filterMatches(list, "prompt 1")).toBe(before);
  });
});

describe("title marks", () => {
  test.each([
    ["Review the plan", "plan rev", [0, 1, 2, 11, 12, 13, 14]],
    ["Overlap", "verl erla", [1, 2, 3, 4, 5]],
    ["İstanbul notes", "notes", [9, 10, 11, 12, 13]],
    ["Nothing", "#tag", []],
  ])("%s / %s", (title, query, marks) => {
    expect(titleMarks(title, query)).toEqual(marks);
  });
});

describe("filter chips", () => {
  test.each([
    ["fix #bug @Work", [{ text: "fix " }, { text: "#bug", term: "#" }, { text: " " }, { text: "@Work", term: "@" }]],
    ['>"Long group" x', [{ text: '>"Long group"', term: ">" }, { text: " x" }]],
    ["a#b # alone", [{ text: "a#b # alone" }]],
  ])("%s", (query, pieces) => {
    expect(queryPieces(query)).toEqual(pieces);
    expect(queryPieces(query).map((p) => p.text).join("")).toBe(query);
  });
});

describe("tree", () => {
  const folds = { packs: new Set<string>(["Home"]), groups: new Set<string>() };

  test("packs view keeps empty packs, folds, and lists ungrouped prompts before groups", () => {
    const t = buildTree(library, library, ["Work", "Home", "My prompts", "Empty"], true, folds, false);
    expect(t.rows.map((r) => r.key)).toEqual([
      "pack:Work",
      "snip:a",
      "group:Work\u0000Mail",
      "snip:b",
      "pack:Home",
      "pack:My prompts",
      "snip:d",
      "pack:Empty",
    ]);
    expect(t.order).toEqual(["a", "b", "c", "d"]);
  });

  test("while filtering folds are ignored and packs without a match stay folded", () => {
    const shown = filterLibrary(library, "#plan", null, "custom").shown;
    const t = buildTree(shown, library, ["Work", "Home", "My prompts"], true, folds, true);
    const packs = t.rows.filter((r) => r.kind === "pack");
    expect(packs.map((r) => [r.key, r.kind === "pack" && r.expanded])).toEqual([
      ["pack:Work", true],
      ["pack:Home", true],
      ["pack:My prompts", false],
    ]);
    expect(t.totals.get("Work")).toBe(2);
  });

  test("a range runs between anchor and target in the order shown", () => {
    expect(rangeBetween(["a", "b", "c", "d"], "c", "a")).toEqual(["a", "b", "c"]);
    expect(rangeBetween(["a", "b"], "a", "z")).toBeNull();
  });
});

test.each([
  ["Mail", -1, true, 'Moved "Mail" up'],
  ["Mail", 1, true, 'Moved "Mail" down'],
  ["", -1, false, '"" is already at the top'],
  ["Work", 1, false, '"Work" is already at the bottom'],
] as const)("move status %s %i", (name, step, moved, text) => {
  expect(moveStatus(name, step, moved)).toBe(text);
});
