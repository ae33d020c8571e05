import { describe, expect, test } from "vitest";
import { bodyExcerpt, bodyScore, fuzzyScore, highlightSegments, mayContain, trigramSketch, type FuzzyMatch } from "./match";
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
