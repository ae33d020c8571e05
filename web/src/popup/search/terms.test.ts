import { describe, expect, test } from "vitest";
import { foldScope, hasTerm, queryPieces, toggleTerm } from "./terms";
import { parseQuery } from "../../core/query";

describe("toggleTerm", () => {
  test.each([
    ["adds a term with a trailing blank", "", "#", "Debug", "#debug "],
    ["appends after words", "fix bug", "@", "Work", "fix bug @work "],
    ["removes it again, ignoring case", "fix #DEBUG", "#", "debug", "fix "],
    ["removes every copy", "#debug x #Debug", "#", "debug", "x "],
    ["nothing left: empty, no blank", "#debug", "#", "debug", ""],
    ["a name with blanks is quoted", "", "@", "Code Review", '@"code review" '],
    ["a quoted term counts as one piece", '@"code review" fix', "@", "Code Review", "fix "],
    ["a term of another sigil stays", "@debug", "#", "debug", "@debug #debug "],
  ])("%s", (_, query, sigil, name, expected) => {
    expect(toggleTerm(query, sigil, name)).toBe(expected);
  });

  test("pieces keep an unclosed quote as words", () => {
    expect(queryPieces('@"code review')).toEqual(['@"code', "review"]);
    expect(hasTerm('x @"Code Review"', "@", "code review")).toBe(true);
  });
});

describe("foldScope", () => {
  test.each([
    ["", "stored"],
    ["word", "search"],
    ["#a word", "search"],
    ["@work #a", JSON.stringify(["#a", "@work"])],
    ["#a @work", JSON.stringify(["#a", "@work"])],
  ])("%j", (query, scope) => {
    expect(foldScope(parseQuery(query))).toBe(scope);
  });
});
