import { describe, expect, test } from "vitest";
import { confirmText, type Ask } from "./ConfirmDialog";
import { movedMessage, packExportText, pinLimitMessage } from "./useLibraryActions";

describe("confirmation texts", () => {
  test.each<[string, Ask, string, string, string]>([
    ["one prompt", { kind: "prompts", ids: ["a"], title: "Plan" }, 'Delete "Plan"?', "Undo stays on offer for a moment afterwards.", "Delete"],
    ["several prompts", { kind: "prompts", ids: ["a", "b", "c"], title: "x" }, "Delete 3 prompts?", "Undo stays on offer for a moment afterwards.", "Delete"],
    [
      "a pack with prompts",
      { kind: "pack", name: "Work", count: 1 },
      'Delete pack "Work"?',
      "This deletes all 1 prompt in it. Its file is kept under packs/deleted/, and Undo puts the prompts and the pack back.",
      "Delete pack",
    ],
    [
      "an empty pack",
      { kind: "pack", name: "Work", count: 0 },
      'Delete pack "Work"?',
      "The pack is empty. Its file is kept under packs/deleted/, and Undo puts the pack back.",
      "Delete pack",
    ],
    [
      "a group of one",
      { kind: "group", pack: "Work", group: "Mail", count: 1 },
      'Delete group "Mail"?',
      'This deletes the 1 prompt in it from "Work". To keep the prompts, choose Ungroup instead.',
      "Delete 1 prompt",
    ],
    [
      "a group of several",
      { kind: "group", pack: "Work", group: "Mail", count: 4 },
      'Delete group "Mail"?',
      'This deletes all 4 prompts in it from "Work". To keep the prompts, choose Ungroup instead.',
      "Delete 4 prompts",
    ],
  ])("%s", (_name, ask, title, description, button) => {
    expect(confirmText(ask)).toEqual({ title, description, button });
  });
});

describe("action messages", () => {
  test.each([
    [3, 2, "Max 5 pins — 3 already pinned, so you can pin 2 more"],
    [5, 0, "Max 5 pins — 5 already pinned, so you can pin no more"],
  ])("pin limit with %i pinned", (already, room, text) => {
    expect(pinLimitMessage(already, room)).toBe(text);
  });

  test.each([
    ["2", "Work", "Mail", 'Moved 2 to "Work" › "Mail"'],
    ["1", "Work", "", 'Moved 1 to "Work"'],
  ])("moved %s", (what, pack, group, text) => {
    expect(movedMessage(what, pack, group)).toBe(text);
  });

  test("an empty pack still exports its name and an empty list, two-space indented", () => {
    expect(packExportText("Empty", [])).toBe('{\n  "name": "Empty",\n  "prompts": []\n}');
  });
});
