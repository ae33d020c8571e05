import { describe, expect, test } from "vitest";
import type { Snippet } from "../../core";
import { adoptLibrary, sameEach, sameRow } from "./adopt";

const p = (id: string, more: Partial<Snippet> = {}): Snippet => ({
  id,
  title: id.toUpperCase(),
  text: `text ${id}`,
  tags: ["t"],
  pack: "P",
  group: "",
  configValues: { k: "v" },
  uses: 1,
  pinned: false,
  pinnedAt: 0,
  ...more,
});

describe("adoptLibrary", () => {
  const shown = [p("a"), p("b"), p("c")];
  test.each([
    ["the same prompts, other objects, other key order", [{ ...p("c") }, { ...p("b") }, p("a")].reverse(), [0, 1, 2]],
    ["one text changed", [p("a"), p("b", { text: "new" }), p("c")], [0, -1, 2]],
    ["a tag changed", [p("a", { tags: ["u"] }), p("b"), p("c")], [-1, 1, 2]],
    ["reordered", [p("c"), p("a"), p("b")], [2, 0, 1]],
    ["one gone, one new", [p("a"), p("d"), p("c")], [0, -1, 2]],
  ])("%s", (_name, reply, kept) => {
    const out = adoptLibrary(reply as Snippet[], shown);
    expect(out).toEqual(reply);
    // The shown object where the prompt came back the same, the reply's otherwise.
    kept.forEach((from, i) => expect(out[i]).toBe(from >= 0 ? shown[from] : (reply as Snippet[])[i]));
  });

  test("a reply equal to the shown list is the shown list", () => {
    expect(adoptLibrary(structuredClone(shown), shown)).toBe(shown);
    expect(adoptLibrary(structuredClone(shown).slice(0, 2), shown)).not.toBe(shown);
  });
});

test.each([
  ["a text edit", (s: Snippet) => ({ ...s, text: "typed" }), true],
  ["a config value", (s: Snippet) => ({ ...s, configValues: {} }), true],
  ["a title", (s: Snippet) => ({ ...s, title: "New" }), false],
  ["a pin", (s: Snippet) => ({ ...s, pinned: true }), false],
  ["a use", (s: Snippet) => ({ ...s, uses: 2 }), false],
  ["a move to a group", (s: Snippet) => ({ ...s, group: "G" }), false],
])("the sidebar's rows after %s: the same rows is %s", (_name, change, same) => {
  const list = [p("a"), p("b")];
  expect(sameEach(list, [list[0]!, change(list[1]!)], sameRow)).toBe(same);
});
