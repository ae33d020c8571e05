import { describe, expect, test } from "vitest";
import { JsonSyntaxError, readJson, sameJson } from "./json";

describe("readJson", () => {
  test.each([
    ['{"a": [1, -2.5e3, true, false, null, "x\\u00e9\\n\\"\\/"]}', { a: [1, -2500, true, false, null, 'xé\n"/'] }],
    [' [ ] ', []],
    ['{"k": 1, "k": 2}', { k: 2 }],
    ['"\\ud83d\\ude00"', "😀"],
    ["0", 0],
  ])("reads %s", (text, value) => {
    expect(readJson(text)).toEqual(value);
  });

  test("__proto__ is an ordinary key", () => {
    const v = readJson('{"__proto__": {"polluted": true}}') as Record<string, unknown>;
    expect(Object.hasOwn(v, "__proto__")).toBe(true);
    expect(Object.getPrototypeOf(v)).toBe(Object.prototype);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  test("deep nesting does not exhaust the stack", () => {
    const depth = 200_000;
    expect(Array.isArray(readJson("[".repeat(depth) + "]".repeat(depth)))).toBe(true);
  });

  test.each([
    ["{", 1],
    ["[1,]", 3],
    ['{"a" 1}', 5],
    ["[1 2]", 3],
    ["01", 1],
    ["-", 1],
    ["tru", 3],
    ['"a\nb"', 2],
    ['"\\x"', 2],
    ['"\\u12g4"', 5],
    ["[1] x", 4],
    ["{'a': 1}", 1],
    ["\u00a0[]", 0],
    ["", 0],
  ])("%j fails at %i", (text, offset) => {
    let caught: unknown;
    try {
      readJson(text);
    } catch (err) {
      caught = err;
    }
    expect(caught).toBeInstanceOf(JsonSyntaxError);
    expect((caught as JsonSyntaxError).offset).toBe(offset);
  });
});

describe("sameJson", () => {
  const prompt = '{"id": "a", "title": "T", "tags": ["x", "y"], "configValues": {"k": "v"}, "uses": 2, "pinned": false}';
  test.each([
    ["the same record read twice", prompt, prompt, true],
    ["members in another order", '{"a": 1, "b": [true, null]}', '{"b": [true, null], "a": 1}', true],
    ["one member more", '{"a": 1}', '{"a": 1, "b": 1}', false],
    ["one member less", '{"a": 1, "b": 1}', '{"a": 1}', false],
    ["a member given as null or missing", '{"a": null}', '{"b": null}', false],
    ["a changed nested value", '[{"t": ["x", "y"]}]', '[{"t": ["x", "z"]}]', false],
    ["arrays of other lengths", "[1, 2]", "[1, 2, 3]", false],
    ["an array against an object with its indices", '["a"]', '{"0": "a"}', false],
    ["0 against false", "[0]", "[false]", false],
    ["an empty string against null", '[""]', "[null]", false],
  ])("%s", (_name, a, b, same) => {
    expect(sameJson(readJson(a), readJson(b))).toBe(same);
    expect(sameJson(readJson(b), readJson(a))).toBe(same);
  });
});
