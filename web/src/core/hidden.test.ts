import { describe, expect, test } from "vitest";
import { describeHidden, hiddenChars, revealControls, type HiddenCount } from "./hidden";

const TAGS = (s: string): string => Array.from(s, (c) => String.fromCodePoint(0xe0000 + c.charCodeAt(0))).join("");
const FLAG = "\u{1f3f4}";
const CANCEL = "\u{e007f}";

describe("hiddenChars", () => {
  test.each<[string, string, HiddenCount[]]>([
    ["plain text, tab, LF and CR", "a\tb\nc\r\n", []],
    ["a joiner between emoji", "👩\u200d💻", []],
    ["a soft hyphen inside a word", "co\u00adop", []],
    ["U+FE0F U+200D between emoji", "❤\ufe0f\u200d🔥", []],
    ["two joiners in a row", "a\u200d\u200db", [{ kind: "invisible", count: 2 }]],
    ["a joiner next to a zero-width space", "a\u200c\u200bb", [{ kind: "invisible", count: 2 }]],
    ["a subdivision flag", `${FLAG}${TAGS("gbsct")}${CANCEL}`, []],
    ["the same tags without the flag", `${TAGS("gbsct")}${CANCEL}`, [{ kind: "tag", count: 6 }]],
    ["nine tags after the flag", `${FLAG}${TAGS("abcdefghi")}${CANCEL}`, [{ kind: "tag", count: 10 }]],
    ["a joiner after a subdivision flag stays part of the emoji", `${FLAG}${TAGS("gbsct")}${CANCEL}\u200d🔥`, []],
    ["U+000B and U+0085", "a\u000bb\u0085", [{ kind: "control", count: 2 }]],
    ["a byte-order mark", "\ufeffa", [{ kind: "invisible", count: 1 }]],
    [
      "kinds in their fixed order",
      `\u200b\u0001\u202e${TAGS("a")}\u2066`,
      [
        { kind: "tag", count: 1 },
        { kind: "bidi", count: 2 },
        { kind: "control", count: 1 },
        { kind: "invisible", count: 1 },
      ],
    ],
  ])("%s", (_name, text, expected) => {
    expect(hiddenChars(text)).toEqual(expected);
  });
});

test.each<[HiddenCount[] | undefined, string]>([
  [undefined, ""],
  [[{ kind: "tag", count: 1 }], "1 tag character"],
  [
    [
      { kind: "tag", count: 2 },
      { kind: "bidi", count: 1 },
    ],
    "2 tag characters and 1 direction control",
  ],
  [
    [
      { kind: "tag", count: 2 },
      { kind: "bidi", count: 1 },
      { kind: "invisible", count: 3 },
    ],
    "2 tag characters, 1 direction control and 3 invisible characters",
  ],
  [[{ kind: "control", count: 1200 }], "1,200 control characters"],
])("describeHidden(%j)", (counts, words) => {
  expect(describeHidden(counts, "en")).toBe(words);
});

test.each([
  ["\u0000", "⟨NUL⟩"],
  ["\u0001", "⟨U+0001⟩"],
  ["\u0085", "⟨U+0085⟩"],
  ["\u202e", "⟨RLO⟩"],
  ["\u001b[0m", "⟨ESC⟩[0m"],
  ["a\tb\r\nc", "a\tb\r\nc"],
  ["\u200b\u200d\u{e0041}", "\u200b\u200d\u{e0041}"],
])("revealControls(%j)", (text, revealed) => {
  expect(revealControls(text)).toBe(revealed);
});
