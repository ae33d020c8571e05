import { expect, test } from "vitest";
import { releaseNotesBlocks, type NotesBlock } from "./releaseNotes";

test.each<[string, string | undefined, NotesBlock[]]>([
  [
    "heading, item with an indented continuation, paragraph",
    "## What's new\r\n- Faster search\n  across packs\n\nThanks!",
    [
      { kind: "heading", text: "What's new" },
      { kind: "item", text: "Faster search across packs" },
      { kind: "text", text: "Thanks!" },
    ],
  ],
  ["a hash without a blank is text", "#tag", [{ kind: "text", text: "#tag" }]],
  ["seven hashes are text", "####### x", [{ kind: "text", text: "####### x" }]],
  ["inline markup", "**Bold** and [docs](x) with `code` and *em*", [{ kind: "text", text: "Bold and docs with code and em" }]],
  ["paragraph lines join with a blank", "one\ntwo  ", [{ kind: "text", text: "one two" }]],
  [
    "an unindented line after an item starts a paragraph",
    "* item\nnext",
    [
      { kind: "item", text: "item" },
      { kind: "text", text: "next" },
    ],
  ],
  [
    "lists are flat; numbered and plus lines are text",
    "- a\n  - b\n1. c\n+ d",
    [
      { kind: "item", text: "a" },
      { kind: "item", text: "b" },
      { kind: "text", text: "1. c + d" },
    ],
  ],
  ["a heading closes an open paragraph", "p\n# H", [{ kind: "text", text: "p" }, { kind: "heading", text: "H" }]],
  ["nothing", undefined, []],
])("%s", (_name, text, blocks) => {
  expect(releaseNotesBlocks(text)).toEqual(blocks);
});
