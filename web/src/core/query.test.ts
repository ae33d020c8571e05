import { describe, expect, test } from "vitest";
import { filterTerm, isEmptyDraft, matchesFilters, matchesQuery, narrows, parseQuery, queryMatcher, type ParsedQuery } from "./query";
import { snip } from "./testkit";

describe("parseQuery", () => {
  test.each<[string, ParsedQuery]>([
    ['Fix #docs @Work >"code review" bar', { text: "Fix bar", tags: ["docs"], packs: ["work"], groups: ["code review"] }],
    ["   ", { text: "", tags: [], packs: [], groups: [] }],
    ['# @ > #"" @"  " word', { text: "word", tags: [], packs: [], groups: [] }],
    ['#"abc', { text: "", tags: ['"abc'], packs: [], groups: [] }],
    ['"two words"', { text: '"two words"', tags: [], packs: [], groups: [] }],
    ['#"a b"c', { text: "c", tags: ["a b"], packs: [], groups: [] }],
    ['#"  Padded  "', { text: "", tags: ["padded"], packs: [], groups: [] }],
    ["#A#B x\u3000y", { text: "x y", tags: ["a#b"], packs: [], groups: [] }],
    [">", { text: "", tags: [], packs: [], groups: [] }],
  ])("%j", (query, parsed) => {
    expect(parseQuery(query)).toEqual(parsed);
  });

  test("absent reads as empty", () => {
    expect(parseQuery(undefined)).toEqual({ text: "", tags: [], packs: [], groups: [] });
  });
});

test.each([
  ["#", "code review", '#"code review"'],
  ["@", "work", "@work"],
  [">", "a\u00a0b", '>"a\u00a0b"'],
])("filterTerm(%s, %j)", (sigil, value, term) => {
  expect(filterTerm(sigil, value)).toBe(term);
  expect(parseQuery(term)).toMatchObject({ text: "" });
});

describe("matching", () => {
  const p = snip({ title: "Deploy helper", text: "Run the script", tags: ["Review", "ops"], pack: "Work", group: "Infra" });

  test.each<[string, boolean]>([
    ["#rev", true],
    ["#rev #ops", true],
    ["#missing", false],
    ["@wor >inf", true],
    [">ops", false],
    ["@home", false],
  ])("filters %j", (query, expected) => {
    expect(matchesFilters(p, parseQuery(query))).toBe(expected);
  });

  test("a prompt without pack or group fails pack and group terms; a query without groups passes", () => {
    const bare = snip({ title: "x" });
    expect(matchesFilters(bare, parseQuery("@a"))).toBe(false);
    expect(matchesFilters(bare, { text: "", tags: [], packs: [] })).toBe(true);
  });

  test.each<[string, boolean]>([
    ["Deploy script", true],
    ["review infra work", true],
    ["deploy #ops", true],
    ["deploy #nope", false],
    ["scripts", false],
  ])("matchesQuery %j", (query, expected) => {
    expect(matchesQuery(p, parseQuery(query))).toBe(expected);
  });

  // The matcher keeps each record's text between queries; it answers as matchesQuery
  // does, a prompt without a pack counting as in the default pack.
  test("queryMatcher answers as matchesQuery over the same prompts and queries", () => {
    const loose = snip({ title: "Loose note", text: "Nothing filed", tags: ["misc"] });
    const queries = ["Deploy script", "review infra work", "deploy #ops", "deploy #nope", "scripts", "@my note", "my", "", "@work"];
    for (const query of queries) {
      const matching = queryMatcher(parseQuery(query), "My prompts");
      for (const s of [p, loose]) {
        const asPlaced = s.pack ? s : { ...s, pack: "My prompts" };
        expect(matching(s), `${query} / ${s.title}`).toBe(matchesQuery(asPlaced, parseQuery(query)));
      }
    }
  });
});

// A query narrows another when its matches are bound to be among the other's.
test.each([
  ["deplo", "dep", true],
  ["dep scr", "dep", true],
  ["script deploy", "deploy scr", true],
  ["de", "dep", false],
  ["dep #ops", "dep", true],
  ["dep", "dep #ops", false],
  ["#opsx", "#ops", true],
  ["#ops", "ops", false],
  ['>"code rev" a', ">code", true],
  ["@work x", "@wor", true],
  ["anything", "", true],
])("%j narrows %j: %s", (next, prev, expected) => {
  expect(narrows(parseQuery(next), parseQuery(prev))).toBe(expected);
});

test.each([
  [{ title: "New prompt", text: " \n" }, true],
  [{ title: "New prompt", text: "", uses: 0 }, true],
  [{ title: "New prompt", text: "", uses: 1 }, false],
  [{ title: "New prompt", text: "x" }, false],
  [{ title: "new prompt", text: "" }, false],
])("isEmptyDraft(%j)", (fields, expected) => {
  expect(isEmptyDraft(snip(fields))).toBe(expected);
});
