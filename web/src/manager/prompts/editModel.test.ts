import { describe, expect, test } from "vitest";
import {
  addTags,
  badNamesNote,
  buildEdit,
  followStoredTags,
  insertAt,
  placeholderUses,
  readTypedName,
  suggestedNames,
} from "./editModel";

describe("buildEdit", () => {
  const fields = { title: "  Review  ", tagsText: "Code Review, , plan", text: "Hi {{who}} {{gone_too}}", configValues: {} };

  test.each([
    // title trimmed; tags normalised, empties dropped; pack and group from the stored prompt
    [fields, { pack: "Work", group: "Daily" }, { title: "Review", tags: ["codereview", "plan"], pack: "Work", group: "Daily" }],
    // an empty title saves "(untitled)"; a prompt without pack or group gets the defaults
    [{ ...fields, title: "   " }, {}, { title: "(untitled)", pack: "My prompts", group: "" }],
  ])("%#", (f, stored, expected) => {
    expect(buildEdit(f, stored)).toMatchObject(expected);
  });

  test("keeps only values of parameters still in the text, and only non-empty ones", () => {
    const edit = buildEdit(
      { ...fields, configValues: { who: "Ann", gone: "x", gone_too: "", constructor: "y" } },
      { pack: "Work" },
    );
    expect(edit.configValues).toEqual({ who: "Ann" });
  });
});

describe("followStoredTags", () => {
  test.each([
    ["a, b", false, ["a", "c"], "a, c"],
    // an edited field keeps what the user typed
    ["a, b", true, ["a", "c"], "a, b"],
    // the same list in another spelling is left as typed
    ["A,b", false, ["a", "b"], "A,b"],
  ])("%j edited=%j stored=%j", (text, edited, stored, expected) => {
    expect(followStoredTags(text, edited, stored)).toBe(expected);
  });
});

describe("addTags", () => {
  test.each([
    // normalising changed what was typed: the user is told
    [["plan"], "Code Review", ["plan", "codereview"], ["codereview"], true],
    // a normalised new tag: no message
    [["plan"], "review", ["plan", "review"], ["review"], false],
    // already there, or nothing left: nothing added and nothing to say
    [["plan"], "Plan, !!", ["plan"], [], false],
    [[], "a, b ,a", ["a", "b"], ["a", "b"], false],
  ])("%j + %j", (current, typed, tags, added, reshaped) => {
    expect(addTags(current, typed)).toEqual({ tags, added, reshaped });
  });
});

test("placeholderUses lists built-ins, fields and parameters once each, in order", () => {
  expect(placeholderUses("{topic} {clipboard} {{tone}} {topic} {Bad} {date} {{tone}}")).toEqual([
    { kind: "field", name: "topic" },
    { kind: "builtin", name: "clipboard" },
    { kind: "config", name: "tone" },
    { kind: "builtin", name: "date" },
  ]);
});

test.each([
  ["{Topic} and {ok}", "{Topic} is plain text: a field name is lowercase letters, digits and _, not starting with a digit"],
  ["{Topic} {2x} {{Topic}}", "{Topic}, {2x} are plain text: a field name is lowercase letters, digits and _, not starting with a digit"],
  ["{ok} {123}", null],
])("badNamesNote(%j)", (text, note) => {
  expect(badNamesNote(text)).toBe(note);
});

test.each([
  ["{{My Param}}", { ok: true, kind: "config", name: "my_param", reshaped: true }],
  ["topic", { ok: true, kind: "field", name: "topic", reshaped: false }],
  ["{topic}", { ok: true, kind: "field", name: "topic", reshaped: false }],
  ["  _2nd--try!_ ", { ok: true, kind: "field", name: "nd_try", reshaped: true }],
  ["123", { ok: false, error: "A name is lowercase letters, digits and _, not starting with a digit" }],
  ["{{}}", { ok: false, error: "A name is lowercase letters, digits and _, not starting with a digit" }],
  ["   ", { ok: false, error: null }],
])("readTypedName(%j)", (typed, result) => {
  expect(readTypedName(typed)).toEqual(result);
});

test("suggestedNames: most used first, then alphabetical, at most six, none already in the text", () => {
  const library = [
    { text: "{topic} {topic_2} {{tone}}" },
    { text: "{topic} {b} {a}" },
    { text: "{{tone}} {c} {d} {e} {f} {clipboard}" },
    { text: "{x_2}" },
  ];
  expect(suggestedNames(library, "{a}")).toEqual(["tone", "topic", "b", "c", "d", "e"]);
  // a numbered copy stays when its base name is not offered
  expect(suggestedNames([{ text: "{x_2}" }], "")).toEqual(["x_2"]);
});

test.each([
  ["ab", null, "ab{x}", 5],
  ["abcd", { start: 1, end: 3 }, "a{x}d", 4],
  ["ab", { start: 9, end: 9 }, "ab{x}", 5],
])("insertAt(%j, %j)", (text, sel, out, caret) => {
  expect(insertAt(text, "{x}", sel)).toEqual({ text: out, caret });
});
