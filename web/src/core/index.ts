// The page core: pure functions and constants that both pages share. `VellumoCore` is
// the one object the shared page script publishes as a global; it is frozen, so a page
// cannot swap a member out from under the other. Everything is also exported by name
// for the pages' own modules, together with the record shapes and a few helpers that
// live beside the object rather than on it.
import { clipboardEnds, clipboardLines, clipboardPreview, indentColumns, lineCount, rowIcon, titleFromClipboard } from "./clipboard";
import { describeHidden, hiddenChars, revealControls } from "./hidden";
import { fmtHotkey, hotkeyFromEvent, hotkeyKeyName } from "./hotkey";
import { bodyExcerpt, bodyScore, fuzzyScore, highlightSegments } from "./match";
import { movePack, orderPacks, placePrompt, sortPrompts } from "./order";
import { agentFileReady, curateImport, diagnosePack, importRows, packToJson, parsePacks, stripFences } from "./packImport";
import { defaultPackFor, freeName, packNamed } from "./packNames";
import { pinPlan, removeByIds, restoreRemoved, withPin } from "./pins";
import { DRAFT_TITLE, filterTerm, isEmptyDraft, matchesFilters, matchesQuery, parseQuery } from "./query";
import { rankSnippets, slotEntries } from "./rank";
import { releaseNotesBlocks } from "./releaseNotes";
import { plural, resolvePalette, resolveTheme, sidebarWidth } from "./settings";
import { normalizeTag, PACK_COLORS, packColor, TAG_COLORS, tagColor, tagsByCount } from "./tags";
import {
  configNames,
  configValue,
  customFields,
  downgradeUnsetConfig,
  dropNumberedCopies,
  expandBuiltins,
  expandConfig,
  expandForCopy,
  fieldLabel,
  fillFields,
  isValidParam,
  nextCopyName,
  nextEmptyField,
  removeParamToken,
  requiredInputs,
  RESERVED,
  tokenize,
} from "./template";
import { displayOrder, groupKey, groupOrder, groupsIn, moveGroup, packTree, treeRows } from "./tree";

export const VellumoCore = Object.freeze({
  // Template language
  RESERVED,
  isValidParam,
  tokenize,
  customFields,
  configNames,
  configValue,
  expandConfig,
  downgradeUnsetConfig,
  requiredInputs,
  fillFields,
  nextEmptyField,
  expandBuiltins,
  expandForCopy,
  removeParamToken,
  nextCopyName,
  dropNumberedCopies,
  fieldLabel,
  // Query language and ranking
  parseQuery,
  filterTerm,
  matchesFilters,
  matchesQuery,
  fuzzyScore,
  bodyScore,
  bodyExcerpt,
  highlightSegments,
  rankSnippets,
  slotEntries,
  DRAFT_TITLE,
  isEmptyDraft,
  // Hidden characters and clipboard text
  hiddenChars,
  describeHidden,
  revealControls,
  lineCount,
  clipboardLines,
  clipboardPreview,
  clipboardEnds,
  indentColumns,
  rowIcon,
  titleFromClipboard,
  // Prompt order, pack and group tree
  sortPrompts,
  orderPacks,
  movePack,
  packTree,
  groupKey,
  groupOrder,
  groupsIn,
  displayOrder,
  placePrompt,
  moveGroup,
  treeRows,
  freeName,
  packNamed,
  defaultPackFor,
  // Pack import and export
  stripFences,
  parsePacks,
  diagnosePack,
  agentFileReady,
  packToJson,
  importRows,
  curateImport,
  // Tags, colours, pins and removal
  normalizeTag,
  tagsByCount,
  TAG_COLORS,
  tagColor,
  PACK_COLORS,
  packColor,
  pinPlan,
  withPin,
  removeByIds,
  restoreRemoved,
  // Hotkey strings and settings helpers
  hotkeyKeyName,
  hotkeyFromEvent,
  fmtHotkey,
  resolveTheme,
  resolvePalette,
  sidebarWidth,
  releaseNotesBlocks,
  plural,
});

export type VellumoCoreApi = typeof VellumoCore;

export * from "./clipboard";
export * from "./hidden";
export * from "./hotkey";
export { JsonSyntaxError, readJson } from "./json";
export * from "./locale";
export * from "./match";
export * from "./order";
export * from "./packImport";
export * from "./packNames";
export * from "./pins";
export * from "./query";
export * from "./rank";
export * from "./releaseNotes";
export * from "./settings";
export * from "./tags";
export * from "./template";
export * from "./tree";
export * from "./typing";
export type * from "./types";
