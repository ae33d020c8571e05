import { describe, expect, test } from "vitest";
import {
  configNames,
  configValue,
  configValueOf,
  customFields,
  downgradeUnsetConfig,
  dropNumberedCopies,
  expandBuiltins,
  expandConfig,
  expandForCopy,
  expandPromptForCopy,
  fieldLabel,
  fillFields,
  nextCopyName,
  nextCopyNameAmong,
  nextEmptyField,
  removeParamToken,
  requiredInputs,
  tokenize,
  type TemplateToken,
} from "./template";
import { deepFreeze, seeded } from "./testkit";

// 2024-03-05 14:07 local time: day and month differ, and the hour shows the clock convention.
const AT = new Date(2024, 2, 5, 14, 7);

describe("tokenize", () => {
  test.each<[string, TemplateToken[]]>([
    ["", []],
    ["plain text", [{ type: "text", value: "plain text" }]],
    ["a{1}b", [{ type: "text", value: "a{1}b" }]],
    ["{{2}}", [{ type: "text", value: "{{2}}" }]],
    ["{Topic}", [{ type: "bad", name: "Topic", raw: "{Topic}" }]],
    ["{2nd}", [{ type: "bad", name: "2nd", raw: "{2nd}" }]],
    ["{top-ic} { topic } {} {é}", [{ type: "text", value: "{top-ic} { topic } {} {é}" }]],
    ["{{date}}", [{ type: "config", name: "date", raw: "{{date}}" }]],
    ["{date}", [{ type: "builtin", name: "date", raw: "{date}" }]],
    ["{{a}", [{ type: "text", value: "{" }, { type: "field", name: "a", raw: "{a}" }]],
    ["{a}}", [{ type: "field", name: "a", raw: "{a}" }, { type: "text", value: "}" }]],
    [
      "{{{a}}}",
      [
        { type: "text", value: "{" },
        { type: "config", name: "a", raw: "{{a}}" },
        { type: "text", value: "}" },
      ],
    ],
    [
      "x{1}{y}{2}z",
      [
        { type: "text", value: "x{1}" },
        { type: "field", name: "y", raw: "{y}" },
        { type: "text", value: "{2}z" },
      ],
    ],
  ])("%j", (text, tokens) => {
    expect(tokenize(text)).toEqual(tokens);
  });

  test("gives back the text and never puts two text tokens side by side (generated texts)", () => {
    const pieces = ["{", "}", "{{", "}}", "a", "Z", "_", "1", "date", "clipboard", " ", "-", "é", "😀", "\n", "$&", "__proto__"];
    const rand = seeded(2104);
    for (let n = 0; n < 2000; n++) {
      let text = "";
      const len = Math.floor(rand() * 14);
      for (let k = 0; k < len; k++) text += pieces[Math.floor(rand() * pieces.length)];
      const tokens = tokenize(text);
      expect(tokens.map((t) => (t.type === "text" ? t.value : t.raw)).join("")).toBe(text);
      tokens.forEach((t, i) => {
        if (t.type === "text") {
          expect(t.value).not.toBe("");
          expect(tokens[i + 1]?.type).not.toBe("text");
        }
      });
    }
  });
});

describe("names in a text", () => {
  test("fields and saved parameters are listed once, in order of first appearance", () => {
    const text = "{b} {{x}} {a} {b} {clipboard} {{y}} {{x}} {Bad}";
    expect(customFields(text)).toEqual(["b", "a"]);
    expect(configNames(text)).toEqual(["x", "y"]);
  });
});

describe("saved values", () => {
  test.each<[unknown, string]>([
    [undefined, ""],
    [{}, ""],
    [{ topic: "" }, ""],
    [{ topic: 3 }, ""],
    [{ topic: "cats" }, "cats"],
    [new Map([["topic", "dogs"]]), "dogs"],
  ])("configValue of %j", (values, expected) => {
    expect(configValue(values as never, "topic")).toBe(expected);
  });

  test("names such as constructor and __proto__ are ordinary names", () => {
    const values = deepFreeze(JSON.parse('{"__proto__": "proto value"}') as Record<string, string>);
    expect(configValue({}, "constructor")).toBe("");
    expect(configValue(values, "__proto__")).toBe("proto value");
    expect(expandConfig("{{constructor}} {{__proto__}}", values)).toBe("{{constructor}} proto value");
    expect(fillFields("{constructor} {to_string}", {})).toBe("{constructor} {to_string}");
    expect(nextEmptyField(["constructor", "valueOf"], {})).toBe(0);
    expect(requiredInputs({ text: "{{constructor}}" })).toEqual(["constructor"]);
  });

  test("inserted values are literal: no replacement patterns, no second reading", () => {
    const values = deepFreeze({ a: "$& $' $` $$ {{b}}", b: "no" });
    expect(expandConfig("[{{a}}]", values)).toBe("[$& $' $` $$ {{b}}]");
    expect(fillFields("[{x}]", { x: "$&$1 {y}" })).toBe("[$&$1 {y}]");
    expect(expandForCopy("{clipboard}", {}, "$& {date}", AT, "en-GB")).toBe("$& {date}");
  });
});

describe("the paste road", () => {
  test("a saved value holds fields and built-ins that later steps fill in", () => {
    const prompt = deepFreeze({ text: "Hi {{who}}, {x} and {x} on {{x}}", configValues: { who: "{name} at {date}", x: "" } });
    expect(requiredInputs(prompt)).toEqual(["name", "x"]);
    const base = downgradeUnsetConfig(expandConfig(prompt.text, prompt.configValues));
    expect(base).toBe("Hi {name} at {date}, {x} and {x} on {x}");
    expect(expandBuiltins(fillFields(base, { name: "Ann", x: "" }), AT, "en-GB")).toBe("Hi Ann at 05/03/2024,  and  on ");
  });

  test("an invalid instant reads the clock instead of failing", () => {
    expect(expandBuiltins("{date}", Number.NaN, "en-GB")).toMatch(/^\d\d\/\d\d\/\d{4}$/);
  });

  test("an unset {{date}} turns into the date and asks nothing; {{clipboard}} stays for the paste command", () => {
    expect(requiredInputs({ text: "{{date}} {{clipboard}}" })).toEqual([]);
    expect(expandBuiltins(downgradeUnsetConfig("{{date}} {{clipboard}}"), AT, "en-GB")).toBe("05/03/2024 {clipboard}");
  });

  test("a typed {date} comes out as the date; a typed {field} stays as written", () => {
    expect(expandBuiltins(fillFields("{a} {b}", { a: "{date}", b: "{c}" }), AT, "de-DE")).toBe("5.3.2024 {c}");
  });

  test.each([
    ["en-US", "3/5/2024 02:07 PM"],
    ["de-DE", "5.3.2024 14:07"],
  ])("expandBuiltins in %s replaces every occurrence from one instant", (locale, expected) => {
    // ICU versions differ on the blank before the day period (U+0020 or U+202F).
    const out = (text: string): string => expandBuiltins(text, AT, locale).replace(/\u202f/g, " ");
    expect(out("{date} {time}")).toBe(expected);
    expect(out("{time}{time}")).toBe(expected.split(" ").slice(1).join(" ").repeat(2));
  });

  test("expandForCopy fills everything but fill-in fields; no clipboard text removes {clipboard}", () => {
    const text = "{{p}} {{q}} {f} {date} [{clipboard}]";
    expect(expandForCopy(text, { p: "P" }, undefined, AT, "en-GB")).toBe("P {q} {f} 05/03/2024 []");
    expect(expandPromptForCopy({ text, configValues: { p: "P" } }, "clip", AT, "en-GB")).toBe("P {q} {f} 05/03/2024 [clip]");
    expect(configValueOf({ configValues: { p: "P" } }, "p")).toBe("P");
  });

  test("fillFields: an empty typed value removes the field; names not asked for stay", () => {
    expect(fillFields("a{x}b {y} {Bad} {{x}}", { x: "" })).toBe("ab {y} {Bad} {{x}}");
  });
});

describe("nextEmptyField", () => {
  test.each<[string, Record<string, string>, number | undefined, number]>([
    ["only a empty, from 0: no wrap", { b: "1", c: "2" }, 0, -1],
    ["only a empty, no index", { b: "1", c: "2" }, undefined, 0],
    ["blank counts as empty", { a: "x", b: "  \t" }, 0, 1],
    ["negative index starts at 0", {}, -5, 0],
    ["past the end", {}, 7, -1],
  ])("%s", (_name, values, current, expected) => {
    expect(nextEmptyField(["a", "b", "c"], values, current)).toBe(expected);
  });
});

describe("removeParamToken", () => {
  test.each([
    ["line of its own", "a\n  {x} \nb", "a\nb"],
    ["last line without a break", "a\n{x}", "a\n"],
    ["between words", "Say {x} now", "Say now"],
    ["before punctuation", "Say {x}.", "Say ."],
    ["at the start of a line", "{x} now", "now"],
    ["inside a word", "a{x}b", "ab"],
    ["double braces", "Say {{x}} now", "Say now"],
    ["before a line end", "Say {x}\nnext", "Say\nnext"],
    ["empty lines shrink", "a\n\n{x}\n\n\nb", "a\n\nb"],
    ["other names stay", "{xy} {x_2} {{x}}", "{xy} {x_2}"],
  ])("%s", (_name, text, expected) => {
    expect(removeParamToken(text, "x")).toBe(expected);
  });
});

describe("numbered copies and labels", () => {
  test.each([
    ["topic", "{topic} {topic_2}", "topic_3"],
    ["topic_2", "{topic} {topic_2}", "topic_3"],
    ["_2", "", "_2_2"],
    ["a", "{{a_2}} {a_3} {A_4}", "a_4"],
  ])("nextCopyName(%s) in %j", (name, text, expected) => {
    expect(nextCopyName(name, text)).toBe(expected);
  });

  test("against a list of names in use", () => {
    expect(nextCopyNameAmong("topic", ["topic", "topic_2"])).toBe("topic_3");
  });

  test.each([
    [["topic_2", "topic"], ["topic"]],
    [["a_2"], ["a_2"]],
    [["a_1_2", "a_1"], ["a_1"]],
    // only the last suffix counts: the prefix of a_1_2 is a_1, not a
    [["a_1_2", "a"], ["a_1_2", "a"]],
    [["b", "b", "b_10"], ["b"]],
  ])("dropNumberedCopies(%j)", (names, expected) => {
    expect(dropNumberedCopies(deepFreeze(names))).toEqual(expected);
  });

  test.each([
    ["target_language", "Target language"],
    ["_", ""],
    ["", ""],
    [undefined, ""],
    ["__x__y", "X  y"],
  ])("fieldLabel(%j)", (name, label) => {
    expect(fieldLabel(name)).toBe(label);
  });
});
