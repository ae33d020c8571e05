import { describe, expect, test } from "vitest";
import {
  agentFileReady,
  curateImport,
  diagnosePack,
  importRows,
  malformedMessage,
  packToJson,
  parsePacks,
  stripFences,
  type ImportRow,
  type PackDiagnosis,
} from "./packImport";
import { deepFreeze, frozenList } from "./testkit";

const TAIL = " — if this text was copied out of a terminal, the copy itself is likely corrupted; use Import from file instead";
const WRONG_SHAPE = "valid JSON but not a prompt pack — expected {name, prompts: [...]} or an array of prompts";
const EMPTY = "nothing to import — the source is empty";
const fail = (code: string, message: string): PackDiagnosis => ({ ok: false, code, message }) as PackDiagnosis;

describe("stripFences", () => {
  test.each([
    [undefined, ""],
    ["\ufeff  ```JSON\n\n{}\n\n```  ", "{}"],
    ["```json{}```", "{}"],
    ["```js\n{}\n```", "js\n{}"],
    ["```jsonc\n{}\n```", "jsonc\n{}"],
    ["``````", ""],
    ["text ``` more", "text ``` more"],
  ])("%j", (text, cleaned) => {
    expect(stripFences(text)).toBe(cleaned);
  });
});

describe("diagnosePack", () => {
  test.each<[string | undefined, PackDiagnosis]>([
    ["", fail("empty", EMPTY)],
    [" \n\t", fail("empty", EMPTY)],
    ["\ufeff", fail("empty", EMPTY)],
    ["```\n```", fail("empty", EMPTY)],
    [undefined, fail("empty", EMPTY)],
    ["Hello there, this is not JSON at all", fail("not-json", 'not JSON — the source starts with "Hello there, this is not…"')],
    ["hi", fail("not-json", 'not JSON — the source starts with "hi…"')],
    ['```js\n{"prompts": []}\n```', fail("not-json", 'not JSON — the source starts with "js\n{"prompts": []}…"')],
    ["```jsonc\n[]\n```", fail("not-json", 'not JSON — the source starts with "jsonc\n[]…"')],
    ["{", fail("malformed", `the JSON is malformed near character 1${TAIL}`)],
    ['[{"title": "a", "text": "b"},]', fail("malformed", `the JSON is malformed near character 29${TAIL}`)],
    ["42", fail("wrong-shape", WRONG_SHAPE)],
    ['"a string"', fail("wrong-shape", WRONG_SHAPE)],
    ["true", fail("wrong-shape", WRONG_SHAPE)],
    ["null", fail("wrong-shape", WRONG_SHAPE)],
    ['{"name": "x"}', fail("wrong-shape", WRONG_SHAPE)],
    ['{"prompts": {}}', fail("wrong-shape", WRONG_SHAPE)],
    ["[]", { ok: true, packs: [{ name: "Imported", prompts: [] }] }],
  ])("%j", (text, diagnosis) => {
    expect(diagnosePack(text)).toEqual(diagnosis);
  });

  test("without a place the dash part follows directly", () => {
    expect(malformedMessage()).toBe(`the JSON is malformed${TAIL}`);
  });

  test("the quoted start never ends in half a surrogate pair", () => {
    expect(diagnosePack(`${"x".repeat(23)}😀 rest`)).toEqual(fail("not-json", `not JSON — the source starts with "${"x".repeat(23)}…"`));
  });

  test("pack JSON in a json fence with blank lines reads as if unwrapped", () => {
    const pack = '{"name": " Mine ", "prompts": [{"title": "T", "text": "X", "group": "  G  "}]}';
    expect(diagnosePack(`\`\`\`Json\n\n${pack}\n\n\`\`\``)).toEqual(diagnosePack(pack));
    expect(diagnosePack(pack)).toEqual({ ok: true, packs: [{ name: "Mine", prompts: [{ title: "T", text: "X", tags: [], group: "G" }] }] });
  });
});

describe("reading packs", () => {
  test("an array whose elements are not all packs is a bare list of prompts", () => {
    const text = '[{"name": "A", "prompts": []}, {"name": "B", "prompts": 3}]';
    expect(parsePacks(text)).toEqual([{ name: "Imported", prompts: [] }]);
  });

  test("a list of packs keeps its order; blank names become Imported", () => {
    const text = '[{"name": "  ", "prompts": [{"title": "", "text": ""}]}, {"name": 3, "prompts": []}, {"name": "Z", "prompts": []}]';
    expect(parsePacks(text).map((p) => [p.name, p.prompts.length])).toEqual([
      ["Imported", 1],
      ["Imported", 0],
      ["Z", 0],
    ]);
  });

  test("the library file imports as one pack, ignoring ids, packs, uses and pins", () => {
    const library = JSON.stringify([{ id: "x", title: "T", text: "B", tags: ["a"], pack: "Work", uses: 3, pinned: true, group: "g" }]);
    expect(parsePacks(library)).toEqual([{ name: "Imported", prompts: [{ title: "T", text: "B", tags: ["a"], group: "g" }] }]);
  });

  test.each([
    [{ title: 5, text: "x" }, null],
    [{ title: "t" }, null],
    [{ title: "t", text: "x", tags: ["Debug", 3, "two words"] }, { tags: ["debug", "twowords"] }],
    [{ title: "t", text: "x", tags: [], category: "Review" }, { tags: ["review"] }],
    [{ title: "t", text: "x", tags: "nope", category: "Plan" }, { tags: ["plan"] }],
    [{ title: "t", text: "x", tags: ["!!"], category: "Review" }, { tags: [] }],
    [{ title: "t", text: "x", tags: ["a", "A"] }, { tags: ["a", "a"] }],
    [{ title: " t ", text: " x ", group: 7 }, { title: " t ", text: " x ", group: "" }],
  ])("prompt %j", (prompt, expected) => {
    const [pack] = parsePacks(JSON.stringify({ prompts: [prompt] }));
    if (expected === null) expect(pack!.prompts).toEqual([]);
    else expect(pack!.prompts[0]).toMatchObject(expected);
  });

  test("parsePacks throws the reader's error or the shape error", () => {
    expect(() => parsePacks("{")).toThrow(/end of JSON/);
    expect(() => parsePacks("{}")).toThrow("unrecognized pack format");
  });
});

describe("agentFileReady", () => {
  const pack = '{"name": "A", "prompts": [{"title": "t", "text": "x"}]}';
  test.each([
    [pack, "", true],
    [pack, pack, false],
    ["[]", "", false],
    ['{"name": "A", "prompts": [{"title": "t"', "", false],
    ['{"name": "A", "prompts": [{"title": 1, "text": "x"}]}', "", false],
  ])("%j (baseline %j)", (text, baseline, ready) => {
    expect(agentFileReady(text, baseline)).toBe(ready);
  });
});

describe("review and curation", () => {
  const library = frozenList({ title: "Same", text: "Body" }, { title: "Other", text: "Text" });
  const packs = deepFreeze(parsePacks(
    JSON.stringify([
      { name: "One", prompts: [{ title: "Same", text: "Body" }, { title: "Same", text: "body" }, { title: "Zero\u200bwidth", text: "x" }] },
      { name: "Two", prompts: [{ title: "New", text: "n", tags: ["t"], group: "g" }, { title: "New", text: "n" }] },
    ]),
  ));

  test("rows mark exact duplicates of the library and hidden characters", () => {
    const rows = importRows(packs, library);
    expect(rows.map((r) => [r.packName, r.title, r.dupe, r.hidden, r.include])).toEqual([
      ["One", "Same", true, [], false],
      ["One", "Same", false, [], true],
      ["One", "Zero\u200bwidth", false, [{ kind: "invisible", count: 1 }], false],
      ["Two", "New", false, [], true],
      ["Two", "New", false, [], true],
    ]);
  });

  test("the pack name and group are examined for hidden characters, tags are not", () => {
    const rows = importRows([{ name: "P\u202e", prompts: [{ title: "t", text: "x", tags: ["\u200b"], group: "" }] }], []);
    expect(rows[0]!.hidden).toEqual([{ kind: "bidi", count: 1 }]);
  });

  const rows = deepFreeze(importRows(packs, library));

  test("a target differing only in case from an existing pack takes that pack", () => {
    const { prompts, skippedLocked } = curateImport(rows, () => false, "  work ", ["Work"]);
    expect(skippedLocked).toBe(0);
    expect(prompts.map((p) => [p.title, p.pack, p.group])).toEqual([
      ["Same", "Work", ""],
      ["New", "Work", "g"],
      ["New", "Work", ""],
    ]);
    expect(Object.keys(prompts[0]!)).toEqual(["title", "text", "tags", "pack", "group"]);
  });

  test("without a target each row goes to its own pack; locked packs count as skipped", () => {
    const result = curateImport(rows, (p) => p === "two", undefined, ["two"]);
    expect(result.prompts.map((p) => p.pack)).toEqual(["One"]);
    expect(result.skippedLocked).toBe(2);
  });

  test("a locked target adds nothing", () => {
    const included: ImportRow[] = rows.map((r) => ({ ...r, include: true }));
    expect(curateImport(included, () => true, "X", [])).toEqual({ prompts: [], skippedLocked: 5 });
  });
});

describe("packToJson", () => {
  test("title, text, tags and a group only when there is one; nothing else", () => {
    const prompts = frozenList(
      { id: "1", title: "A", text: "a", pack: "P", uses: 4, pinned: true, configValues: { x: "1" } },
      { id: "2", title: "B", text: "b", tags: ["t"], group: "G", autoEnter: true },
    );
    const exported = packToJson("Selection", prompts);
    expect(JSON.stringify(exported)).toBe(
      '{"name":"Selection","prompts":[{"title":"A","text":"a","tags":[]},{"title":"B","text":"b","tags":["t"],"group":"G"}]}',
    );
    expect(parsePacks(JSON.stringify(exported))[0]!.prompts).toEqual([
      { title: "A", text: "a", tags: [], group: "" },
      { title: "B", text: "b", tags: ["t"], group: "G" },
    ]);
  });
});
