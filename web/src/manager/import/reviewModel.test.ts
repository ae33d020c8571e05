import { describe, expect, test } from "vitest";
import { diagnosePack, importRows, type ReadPack } from "../../core/packImport";
import { addButtonLabel, importedMessage, initialTarget, reviewHead } from "./reviewModel";

const pack = (name: string): ReadPack => ({ name, prompts: [] });

test.each([
  [[pack("Work")], "Topic", "Work"],
  // a bare list of prompts is "Imported": the given default name takes its place
  [[pack("Imported")], "Topic", "Topic"],
  [[pack("Imported")], undefined, "Imported"],
  [[pack("A"), pack("B")], "Topic", ""],
])("initialTarget(%j, %j)", (packs, def, target) => {
  expect(initialTarget(packs, def)).toBe(target);
});

describe("reviewHead", () => {
  const library = [{ id: "1", title: "Same", text: "same text" }];
  const rowsOf = (json: string) => {
    const d = diagnosePack(json);
    if (!d.ok) throw new Error(d.message);
    return importRows(d.packs, library);
  };
  test.each([
    ['[{"title":"A","text":"a"}]', "1 prompt"],
    ['[{"title":"Same","text":"same text"},{"title":"B","text":"b"}]', "2 prompts (1 already in library)"],
    [
      '[{"title":"Same","text":"same text"},{"title":"B\\u200b","text":"b"},{"title":"C","text":"\\u202e"}]',
      "3 prompts (1 already in library) (2 with hidden text)",
    ],
  ])("%s", (json, head) => {
    expect(reviewHead(rowsOf(json))).toBe(head);
  });
});

test.each([
  [1, 0, false, "Add 1 prompt", "Imported 1 prompt"],
  [3, 2, false, "Add 3 prompts", "Imported 3 prompts (2 skipped — locked pack)"],
  [0, 1, true, "Adding…", "Imported 0 prompts (1 skipped — locked pack)"],
])("%i taken, %i skipped", (n, skipped, adding, button, message) => {
  expect(addButtonLabel(n, adding)).toBe(button);
  expect(importedMessage(n, skipped)).toBe(message);
});
