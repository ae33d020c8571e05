import { expect, test } from "vitest";
import { VellumoCore } from "./index";

const MEMBERS = [
  // template language
  "RESERVED", "isValidParam", "tokenize", "customFields", "configNames", "configValue", "expandConfig",
  "downgradeUnsetConfig", "requiredInputs", "fillFields", "nextEmptyField", "expandBuiltins", "expandForCopy",
  "removeParamToken", "nextCopyName", "dropNumberedCopies", "fieldLabel",
  // query language and ranking
  "parseQuery", "filterTerm", "matchesFilters", "matchesQuery", "fuzzyScore", "bodyScore", "bodyExcerpt",
  "highlightSegments", "rankSnippets", "slotEntries", "DRAFT_TITLE", "isEmptyDraft",
  // hidden characters and clipboard text
  "hiddenChars", "describeHidden", "revealControls", "lineCount", "clipboardLines", "clipboardPreview",
  "clipboardEnds", "indentColumns", "rowIcon", "titleFromClipboard",
  // prompt order, pack and group tree
  "sortPrompts", "orderPacks", "movePack", "packTree", "groupKey", "groupOrder", "groupsIn", "displayOrder",
  "placePrompt", "moveGroup", "treeRows", "freeName", "packNamed", "defaultPackFor",
  // pack import and export
  "stripFences", "parsePacks", "diagnosePack", "agentFileReady", "packToJson", "importRows", "curateImport",
  // tags, colours, pins and removal
  "normalizeTag", "tagsByCount", "TAG_COLORS", "tagColor", "PACK_COLORS", "packColor", "pinPlan", "withPin",
  "removeByIds", "restoreRemoved",
  // hotkey strings and settings helpers
  "hotkeyKeyName", "hotkeyFromEvent", "fmtHotkey", "resolveTheme", "resolvePalette", "sidebarWidth",
  "releaseNotesBlocks", "plural",
];

test("VellumoCore has exactly its 78 members and cannot be changed", () => {
  expect(MEMBERS).toHaveLength(78);
  expect(Object.keys(VellumoCore).sort()).toEqual([...MEMBERS].sort());
  expect(Object.isFrozen(VellumoCore)).toBe(true);
  expect(Object.isFrozen(VellumoCore.RESERVED)).toBe(true);
  expect(Object.isFrozen(VellumoCore.TAG_COLORS)).toBe(true);
  expect(Object.isFrozen(VellumoCore.PACK_COLORS)).toBe(true);
  expect(() => {
    (VellumoCore as unknown as Record<string, unknown>).tokenize = () => [];
  }).toThrow(TypeError);
});
