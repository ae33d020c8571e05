// Class lists that both pages apply to their own elements (menus, rows, trees,
// search boxes, segmented controls). A tree row or prompt row counts as selected
// while it carries aria-selected="true".
import { cn } from "../cn";

export const MATCH_CLASS = "underline decoration-solid underline-offset-2";

export const PREVIEW_BLOCK_CLASS =
  "whitespace-pre-wrap break-words rounded-md bg-secondary/50 p-2.5 text-ui leading-relaxed text-muted-foreground";

export const POPOVER_CLASS =
  "rounded-xl border border-border bg-popover p-2 text-popover-foreground shadow-[var(--shadow-pop)] outline-none";

export const MENU_ITEM_CLASS =
  "flex h-[30px] w-full cursor-pointer select-none items-center gap-1.5 whitespace-nowrap rounded-md px-2 " +
  "text-left text-ui text-foreground outline-none " +
  "disabled:cursor-default disabled:opacity-50 data-disabled:cursor-default data-disabled:opacity-50";

export const ROW_FOCUS_CLASS = "shadow-[inset_1.5px_0_0_0_var(--focus)]";

export const FOCUS_HOVER_CLASS = "focus-visible:bg-hover";

export function rowStateClass(selected: boolean): string {
  return selected ? ROW_FOCUS_CLASS : "hover:bg-hover";
}

export const TREE_FOCUS_CLASS =
  "outline-none focus-visible:outline-1 focus-visible:-outline-offset-1 focus-visible:outline-input " +
  "focus-visible:not-aria-selected:bg-hover";

export const TREE_SELECT_CLASS = "aria-selected:bg-band not-aria-selected:hover:bg-hover";

export const CHEVRON_BOX_CLASS = "flex size-5 shrink-0 items-center justify-start -ml-0.75 -mr-1";

export type TreeHeadLevel = "pack" | "group";

export function treeHeadClass(level: TreeHeadLevel): string {
  return cn(
    "flex cursor-pointer select-none items-center gap-1 rounded-md text-sm text-heading-strong",
    level === "pack" ? "py-1 font-semibold" : "py-0.5 pl-[var(--tree-indent,0px)] font-medium",
  );
}

export const TREE_ROW_CLASS =
  "flex cursor-pointer select-none items-center gap-1.5 rounded-md py-0.5 pl-[var(--tree-indent,0px)] " +
  "text-ui font-medium text-muted-foreground";

export function searchBoxClass(className?: string): string {
  return cn(
    "flex h-8 items-center gap-1.5 rounded-[var(--search-radius)] border border-input bg-background " +
      "px-[calc(0.5rem-1px)] text-ui focus-within:border-focus",
    className,
  );
}

export const SEGMENT_TRACK_CLASS = "flex gap-1 rounded-md bg-segment-track p-1";

export function segmentClass(active: boolean): string {
  return cn(
    "flex h-8 items-center justify-center gap-1.5 rounded-sm text-ui font-semibold focus-ring",
    active
      ? "bg-segment-active text-foreground shadow-[var(--shadow-segment)]"
      : "text-muted-foreground hover:text-foreground",
  );
}

export const FOOTER_BAR_CLASS =
  "flex min-h-8 select-none flex-wrap items-center gap-x-2 gap-y-1 border-t border-border px-2 text-micro text-muted-foreground";
