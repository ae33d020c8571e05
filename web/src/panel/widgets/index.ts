// The widget kit both pages build their views from.
export { Button, buttonVariants, type ButtonProps } from "./button";
export { Kbd, KeyCap, KeyCombo, comboKeys, isEnterKey, type KeyComboProps } from "./kbd";
export { Chip, chipVariants, type ChipProps, type ChipSize, type ChipTone } from "./chip";
export { TagChip, TagChips, type TagChipProps, type TagChipsProps } from "./tag-chips";
export { AsksBadge, ClipboardBadges, CountText, type AsksBadgeProps, type ClipboardBadgesProps } from "./badges";
export { MatchText, MatchTitle, type MatchTextProps, type MatchTitleProps } from "./match-text";
export { TemplatePreview, type TemplatePreviewProps } from "./template-preview";
export { FoldChevron, PackSwatch, PinMark, RowLabel } from "./pack-looks";
export { TreeLevel, TreeList, TreeSection, type TreeLevelProps } from "./tree";
export { ClearButton, PlaceholderRoom, Select, inputVariants, type ClearButtonProps, type SelectProps } from "./inputs";
export { Panel, PanelBody, type PanelProps } from "./panel";
export {
  CHEVRON_BOX_CLASS,
  FOCUS_HOVER_CLASS,
  FOOTER_BAR_CLASS,
  MATCH_CLASS,
  MENU_ITEM_CLASS,
  POPOVER_CLASS,
  PREVIEW_BLOCK_CLASS,
  ROW_FOCUS_CLASS,
  SEGMENT_TRACK_CLASS,
  TREE_FOCUS_CLASS,
  TREE_ROW_CLASS,
  TREE_SELECT_CLASS,
  rowStateClass,
  searchBoxClass,
  segmentClass,
  treeHeadClass,
  type TreeHeadLevel,
} from "./looks";

// The names some callers know these widgets by.
export { ClipboardBadges as HiddenTextBadge } from "./badges";
export { KeyCombo as KeyChips } from "./kbd";
