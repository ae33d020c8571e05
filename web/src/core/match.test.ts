import { describe, expect, test } from "vitest";
import { collapseWhitespace, cutUnits } from "./text";
import { bodyExcerpt, bodyScore, collapsedHead, fuzzyScore, highlightSegments, mayContain, trigramSketch, type FuzzyMatch } from "./match";
import { seeded } from "./testkit";

describe("fuzzyScore", () => {
  test.each<[string, string, FuzzyMatch | null]>([
    ["abc", "xabc", { score: 1, indices: [1, 2, 3] }],
    ["ac", "abc", { score: 1001, indices: [0, 2] }],
    ["b a", "a b", { score: 502, indices: [0, 2] }],
    ["a b", "xa b", { score: 1, indices: [1, 2, 3] }],
    ["ABC", "xAbC", { score: 1, indices: [1, 2, 3] }],
    ["", "anything", { score: 0, indices: [] }],
    ["zz", "abc", null],
    ["a z", "a b", null],
    // the larger word score counts ("ax" scattered, skipping 3), plus 500 because
    // "ax" starts before "cd" does
    ["cd ax", "a cdx", { score: 1503, indices: [0, 2, 3, 4] }],
    ["ax cd", "a cdx", { score: 1003, indices: [0, 2, 3, 4] }],
    // an astral character counts as one character, not two
    ["a😀b", "a😀xb", { score: 1001, indices: [0, 1, 4] }],
  ])("%j in %j", (query, text, expected) => {
    expect(fuzzyScore(query, text)).toEqual(expected);
  });

  test("positions stay on the original text when lower-casing lengthens it", () => {
    // "İ" lower-cases to two units; "x" is at position 6 of the title, 7 of its lower case.
    const title = "İzmir x";
    const m = fuzzyScore("x", title)!;
    expect(m.indices).toEqual([6]);
    expect(highlightSegments(title, m.indices)).toEqual([
      { text: "İzmir ", hit: false },
      { text: "x", hit: true },
    ]);
    expect(fuzzyScore("i̇z", title)!.indices).toEqual([0, 1]);
  });
});

describe("bodyScore", () => {
  test.each<[string, string, number | null]>([
    ["", "anything", 0],
    ["run", "we RUN it", 3],
    ["rn", "we run it", null],
    ["deploy fast", "go fast, then deploy", 14],
    ["ploy fast", "go fast, then deploy", null],
    // each word must start a word: "re" inside "there" does not count
    ["re the", "there is the rest", 13],
  ])("%j in %j", (query, body, expected) => {
    expect(bodyScore(query, body)).toEqual(expected === null ? null : { score: expected });
  });
});

describe("bodyExcerpt", () => {
  const body = "one two three four five six seven eight nine ten eleven twelve";
  //            0         1         2         3         4
  //            0123456789012345678901234567890123456789012345

  test("a hit far in starts after the last blank at or before 16 characters earlier", () => {
    // "nine" starts at 40; 40 - 16 = 24, the last blank at or before it is at 23.
    expect(bodyExcerpt("NINE", body)).toEqual({ text: "…six seven eight nine ten eleven twelve", indices: [17, 18, 19, 20] });
  });

  test("a hit near the start keeps the whole text, without an ellipsis", () => {
    expect(bodyExcerpt("three", body)).toEqual({ text: body, indices: [8, 9, 10, 11, 12] });
  });

  test("words found apart each mark their place; a position covered twice is listed twice", () => {
    expect(bodyExcerpt("two tw", "one  two\n\tthree", 0)).toEqual({ text: "…two three", indices: [1, 1, 2, 2, 3] });
  });

  test.each([
    ["x", "   \n "],
    ["", "body"],
    ["wx", "one two"],
    ["one zzz", "one two"],
  ])("none for %j in %j", (query, b) => {
    expect(bodyExcerpt(query, b)).toBeNull();
  });

  test("positions stay on the original text when lower-casing lengthens it", () => {
    expect(bodyExcerpt("b", "İİİ b")).toEqual({ text: "İİİ b", indices: [4] });
  });

  // With a length limit the body is searched piece by piece: the excerpt is the whole
  // text's excerpt cut to the limit, wherever the hit lies against the pieces.
  const filler = (n: number) => "lorem ipsum\n\t dolor ".repeat(Math.ceil(n / 20)).slice(0, n);
  test.each<[string, string, string]>([
    ["a hit in the first piece", "dolor", filler(300_000)],
    ["a word near the end of a megabyte", "needle", `${filler(1_000_000)} the needle is here ${filler(50)}`],
    ["a hit across a piece's end", "needle here", `${filler(4090)}needle    here${filler(5000)}`],
    ["words found apart, the last near the end", "lorem zebra", `${filler(70_000)} zebra crossing`],
    ["a whitespace run across a piece's end", "zebra", `${"abcd ".repeat(819)}${" \n".repeat(3000)}zebra${filler(600)}`],
    ["no hit", "absent", filler(20_000)],
  ])("%s: the limited excerpt is the whole one, cut", (_, query, text) => {
    const full = bodyExcerpt(query, text);
    const cut = bodyExcerpt(query, text, undefined, 400);
    if (!full) return expect(cut).toBeNull();
    const lead = full.text.startsWith("…") ? 1 : 0;
    expect(cut!.text).toBe(full.text.slice(0, 400 + lead));
    expect(cut!.indices).toEqual(full.indices.filter((i) => i < 400 + lead));
    expect(cut!.indices.length).toBeGreaterThan(0);
  });
});

describe("collapsedHead", () => {
  test.each([
    ["short", "a  b\n c", 100],
    ["long", "word \t\n ".repeat(100_000), 400],
    ["a long run of blanks first", `${" ".repeat(10_000)}start here`, 50],
    ["cut inside a surrogate pair", `${"a".repeat(9)}😀 tail`, 10],
  ])("%s: the head of the collapsed body", (_, body, n) => {
    expect(collapsedHead(body, n)).toBe(cutUnits(collapseWhitespace(body), n));
  });
});

describe("highlightSegments", () => {
  test.each<[string, number[], { text: string; hit: boolean }[]]>([
    ["", [1], []],
    ["abc", [], [{ text: "abc", hit: false }]],
    [
      "abcd",
      [1, 2],
      [
        { text: "a", hit: false },
        { text: "bc", hit: true },
        { text: "d", hit: false },
      ],
    ],
    [
      "x😀y",
      [2],
      [
        { text: "x", hit: false },
        { text: "😀", hit: true },
        { text: "y", hit: false },
      ],
    ],
  ])("%j at %j", (text, positions, segments) => {
    expect(highlightSegments(text, positions)).toEqual(segments);
  });
});

describe("trigram sketch", () => {
  test("never rules out a piece the text holds, and rules out most it does not", () => {
    const rand = seeded(3);
    const alphabet = "abcdefghij klmn-_😀éİ\u0000";
    let missed = 0;
    let absent = 0;
    for (let n = 0; n < 300; n++) {
      const len = Math.floor(rand() * 3000);
      let text = "";
      for (let k = 0; k < len; k++) text += alphabet[Math.floor(rand() * alphabet.length)];
      const sketch = trigramSketch(text);
      for (let k = 0; k < 20; k++) {
        const at = Math.floor(rand() * Math.max(1, text.length - 8));
        expect(mayContain(sketch, text.slice(at, at + 1 + Math.floor(rand() * 8)))).toBe(true);
        const other = "xyz" + String(k);
        absent++;
        if (mayContain(sketch, other)) missed++;
      }
    }
    expect(missed / absent).toBeLessThan(0.2);
  });
});
