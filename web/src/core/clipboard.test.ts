import { hiddenChars } from "./hidden";
import { isBlank } from "./text";
import { describe, expect, test } from "vitest";
import {
  clipboardEnds,
  clipboardFacts,
  clipboardLines,
  clipboardPreview,
  indentColumns,
  lineCount,
  rowIcon,
  titleFromClipboard,
  type RowIcon,
  type RowIconInput,
} from "./clipboard";

test.each([
  ["", 0],
  ["\n\n\r\n", 0],
  ["a\r\nb\r\n", 2],
  ["a\rb", 2],
  ["   ", 1],
  ["a\n\nb", 3],
])("lineCount(%j) = %i", (text, n) => {
  expect(lineCount(text)).toBe(n);
});

describe("clipboardLines", () => {
  test("at most the limit, each revealed, with the total", () => {
    const text = Array.from({ length: 401 }, (_, i) => `line ${i}\u0007`).join("\r\n");
    const { lines, total } = clipboardLines(text);
    expect(total).toBe(401);
    expect(lines).toHaveLength(400);
    expect(lines[0]).toBe("line 0⟨BEL⟩");
    expect(clipboardLines("a\nb\nc", 2)).toEqual({ lines: ["a", "b"], total: 3 });
    expect(clipboardLines("a\nb\nc", 0).lines).toHaveLength(3);
  });

  test("whitespace only gives no lines", () => {
    expect(clipboardLines(" \n\t\n")).toEqual({ lines: [], total: 0 });
  });
});

describe("one-line forms", () => {
  test.each([
    ["", "(clipboard is empty)"],
    [" \n\t ", "(clipboard is empty)"],
    ["  a \n\n b\u000bc\u0001 ", "a b c⟨U+0001⟩"],
  ])("clipboardPreview(%j)", (text, preview) => {
    expect(clipboardPreview(text)).toBe(preview);
  });

  test("a long text is cut, trailing blanks dropped, then the ellipsis", () => {
    expect(clipboardPreview(`${"x".repeat(239)}  yyy`)).toBe(`${"x".repeat(239)}…`);
    expect(clipboardPreview("abcdef", 4)).toBe("abcd…");
  });

  test("a cut never leaves half a surrogate pair", () => {
    const preview = clipboardPreview(`${"x".repeat(239)}😀 tail`);
    expect(preview).toBe(`${"x".repeat(239)}…`);
    expect(preview.length).toBe(240);
  });
});

describe("clipboardEnds", () => {
  test.each([
    ["\n  only one  \n\n", null],
    ["", null],
    ["a\n\n\nb", { head: "a", tail: "b", between: 2, total: 4 }],
    ["\r\nfirst\r\nmid\r\nlast\r\n\r\n", { head: "first", tail: "last", between: 1, total: 4 }],
  ])("%j", (text, ends) => {
    expect(clipboardEnds(text)).toEqual(ends);
  });

  test("head and tail are one-line previews with the limit", () => {
    expect(clipboardEnds("abcdef\nxyz", 3)).toEqual({ head: "abc…", tail: "xyz", between: 0, total: 2 });
  });
});

test.each([
  ["\t  x", 4, 6],
  [" \tx", 4, 4],
  ["\u00a0x", 4, 0],
  ["  \t", 0, 4],
  ["\t\tx", 8, 16],
])("indentColumns(%j, %i) = %i", (line, tab, cols) => {
  expect(indentColumns(line, tab)).toBe(cols);
});

test.each<[RowIconInput, boolean, boolean, RowIcon]>([
  [{ pinned: true, clip: true }, true, false, "clipboard-empty"],
  [{ pinned: true, clip: true }, false, false, "pin"],
  [{ pinned: true, clip: true }, false, true, "clipboard"],
  [{ pinned: true, clip: true, asks: true }, true, false, "pin"],
  [{ clip: true, asks: true }, true, false, "asks"],
  [{}, true, false, "plain"],
])("rowIcon(%j, empty %s, pinned section %s)", (row, empty, inPinned, icon) => {
  expect(rowIcon(row, empty, inPinned)).toBe(icon);
});

describe("titleFromClipboard", () => {
  test.each([
    ["a 40-character line with a blank after it", `${"w".repeat(40)} more`, "w".repeat(40)],
    ["60 characters without whitespace", "x".repeat(60), "x".repeat(40)],
    ["blank lines first", "\n \n  Hello there  \r\nsecond", "Hello there"],
    ["whitespace only", " \n\t", ""],
    ["cut at the last blank", "The quick brown fox jumps over the lazy dog again", "The quick brown fox jumps over the lazy"],
    ["no half surrogate pair at a hard cut", `${"x".repeat(39)}😀${"y".repeat(10)}`, "x".repeat(39)],
  ])("%s", (_name, text, title) => {
    expect(titleFromClipboard(text)).toBe(title);
  });
});

// The facts worked out in one pass are what the separate functions say.
describe("clipboardFacts", () => {
  test.each([
    [""],
    ["   \n\t\r\n"],
    ["one line"],
    ["only this line\n\t\n "],
    ["\n\nhead\r\nmiddle\rtail  \n\n"],
    ["a\u200bb and a\u202ec\u001b"],
    ["flag 🏴\u{E0067}\u{E0062}\u{E0065}\u{E006E}\u{E0067}\u{E007F} here\nand 👍🏽 there"],
    ["\ufeff\u00a0\u3000"],
    [Array.from({ length: 500 }, (_, i) => `line ${i + 1}\twith\u001b escape`).join("\n")],
  ])("%j", (text) => {
    const ends = clipboardEnds(text);
    expect(clipboardFacts(text)).toEqual({
      empty: isBlank(text),
      preview: ends ? "" : clipboardPreview(text),
      lines: lineCount(text),
      ends,
      hidden: hiddenChars(text),
    });
  });
});
