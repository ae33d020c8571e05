// The library as a tree of packs, groups and prompts (or one flat list). Only the rows
// on screen are drawn; one row holds the tab stop and the arrow keys move it.
import { useCallback, useEffect, useLayoutEffect, useRef, useSyncExternalStore } from "react";
import type { KeyboardEvent as ReactKeyboardEvent, MouseEvent as ReactMouseEvent, ReactNode } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { GripVertical, Lock, MoreHorizontal, TriangleAlert } from "lucide-react";
import { PACK_COLORS, groupKey, type Snippet, type TreeRow } from "../../core";
import {
  CHEVRON_BOX_CLASS,
  CountText,
  FoldChevron,
  MatchTitle,
  PackSwatch,
  PinMark,
  TREE_FOCUS_CLASS,
  TREE_ROW_CLASS,
  cn,
  isEnterKey,
  treeHeadClass,
} from "../../panel";
import type { LibraryActions } from "../actions/useLibraryActions";
import type { ManagerContext } from "../store/context";
import { packOf, titleMarks } from "./model";
import type { DragModel } from "./useDrag";
import type { SidebarModel } from "./useSidebar";
import { afterTypedKeys, typingInEditor } from "./afterTypedKeys";

// Each row's height in root font sizes, as its classes lay it out (its line of text or
// the chevron's box, a flat row's two lines, and the padding around them). Rows not
// drawn yet are placed at it: at any UI scale the list is then as long before its rows
// are drawn as after, and a row drawn for the first time moves none of the rows below
// it, which drew the whole list a second time.
const ROW_REM = { pack: 1.75, group: 1.5, prompt: 1.5, flat: 2.5 };
const OVERSCAN_ROWS = 4;

// The root font size in pixels, which the UI scale sets on the root element.
function rootFontPx(): number {
  return parseFloat(document.documentElement.style.fontSize) || 16;
}

// The rows' icons, made once: a filter key renders every row drawn again, and an
// element that is the very one of the render before is not rendered again, where a new
// one would render the icon's SVG and its shapes at each key.
const GRIP_ICON = <GripVertical aria-hidden className="size-3 shrink-0 opacity-0 group-hover/row:opacity-40" />;
const MORE_ICON = <MoreHorizontal className="size-3.5" aria-hidden />;
const PIN_MARK = <PinMark />;

export interface TreeProps {
  ctx: ManagerContext;
  model: SidebarModel;
  actions: LibraryActions;
  drag: DragModel;
}

function countLabel(n: number): string {
  return n === 1 ? "prompt" : "prompts";
}

export function Tree({ ctx, model, actions, drag }: TreeProps) {
  const { tree, byId, filtered, tabStop } = model;
  const rows = tree.rows;
  const scroller = useRef<HTMLDivElement>(null);
  const focusAfterRender = useRef<string | null>(null);
  const queryText = filtered.active ? model.query : "";

  // The list works out every row's place again whenever these two change: they are
  // made anew only with the rows and the scale.
  const rem = rootFontPx();
  const estimateSize = useCallback(
    (i: number) => {
      const row = rows[i];
      const kind = !row || row.kind === "prompt" ? (ctx.grouped ? "prompt" : "flat") : row.kind;
      return ROW_REM[kind] * rem;
    },
    [rows, ctx.grouped, rem],
  );
  const getItemKey = useCallback((i: number) => rows[i]?.key ?? i, [rows]);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize,
    getItemKey,
    // Every row drawn takes each filter key: its title's marks change, so the row is
    // rendered and its text changed and laid out again. Rows drawn beyond the view are
    // there for scrolling only; a few are enough for a wheel step, and a key that moves
    // the focus further brings its row in itself (focusKey).
    overscan: OVERSCAN_ROWS,
  });

  // Rows measured at another scale (the page's first rows, drawn before its settings
  // were read) or in the other view (a prompt's row is taller in one list) are placed
  // again at this one's heights.
  const measuredFor = useRef(`${rem} ${ctx.grouped}`);
  useLayoutEffect(() => {
    const now = `${rem} ${ctx.grouped}`;
    if (measuredFor.current === now) return;
    measuredFor.current = now;
    virtualizer.measure();
  }, [rem, ctx.grouped, virtualizer]);

  const indexOf = (key: string): number => rows.findIndex((r) => r.key === key);

  // The drawn row at an index (group keys hold U+0000, which no selector can name).
  const rowElement = (i: number): HTMLElement | null =>
    scroller.current?.querySelector<HTMLElement>(`[data-index="${i}"] [role="treeitem"]`) ?? null;

  const focusKey = (key: string): void => {
    model.setFocusedKey(key);
    const i = indexOf(key);
    if (i < 0) return;
    const el = rowElement(i);
    if (el) el.focus();
    else {
      focusAfterRender.current = key;
      virtualizer.scrollToIndex(i, { align: "auto" });
    }
  };

  useLayoutEffect(() => {
    const key = focusAfterRender.current;
    if (!key) return;
    const el = rowElement(indexOf(key));
    if (el) {
      focusAfterRender.current = null;
      el.focus();
    }
  });

  // The active prompt's row, and a pack opened in the overview, come into view.
  const activeKey = ctx.activeId ? `snip:${ctx.activeId}` : null;
  const overviewKey = ctx.view.kind === "overview" && ctx.view.focus.group === undefined ? `pack:${ctx.view.focus.pack}` : null;
  useEffect(() => {
    const key = activeKey ?? overviewKey;
    if (!key) return;
    const i = rows.findIndex((r) => r.key === key);
    if (i >= 0) virtualizer.scrollToIndex(i, { align: "auto" });
    // Only when the active prompt or the opened pack changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [activeKey, overviewKey]);

  const menuAt = (el: HTMLElement): { x: number; y: number } => {
    const r = el.getBoundingClientRect();
    return { x: r.left + 24, y: r.bottom };
  };

  const openMenu = (row: TreeRow, x: number, y: number): void => {
    if (row.kind === "pack") actions.openPackCtx(x, y, row.name, row.count);
    else if (row.kind === "group") actions.openGroupCtx(x, y, row.pack, row.group, row.count);
    else actions.openRowCtx(x, y, model.selectionFor(row.id));
  };

  const onKeyDown = (event: ReactKeyboardEvent<HTMLElement>, row: TreeRow, index: number): void => {
    if ((event.target as HTMLElement).tagName === "INPUT") return;
    const el = event.currentTarget;
    const plain = !event.altKey && !event.ctrlKey && !event.metaKey && !event.shiftKey;
    if (event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey && !event.altKey && !event.ctrlKey)) {
      event.preventDefault();
      const { x, y } = menuAt(el);
      openMenu(row, x, y);
      return;
    }
    if (event.altKey && !event.ctrlKey && !event.shiftKey && (event.key === "ArrowUp" || event.key === "ArrowDown")) {
      event.preventDefault();
      const step = event.key === "ArrowUp" ? -1 : 1;
      if (row.kind === "prompt") model.moveRow(row.id, step);
      else if (row.kind === "pack") model.movePack(row.name, step);
      else model.moveGroup(row.pack, row.group, step);
      return;
    }
    if (!plain) return;
    if (isEnterKey(event) || event.key === " ") {
      event.preventDefault();
      model.openRow(row);
      return;
    }
    let to: number | null = null;
    if (event.key === "ArrowDown") to = Math.min(rows.length - 1, index + 1);
    else if (event.key === "ArrowUp") to = Math.max(0, index - 1);
    else if (event.key === "Home") to = 0;
    else if (event.key === "End") to = rows.length - 1;
    else if (event.key === "ArrowRight" && row.kind !== "prompt") {
      if (row.expanded && row.hasChildren) to = index + 1;
      else if (!row.expanded && !filtered.active) toggleFold(row);
    } else if (event.key === "ArrowLeft") {
      if (row.kind !== "prompt" && row.expanded && !filtered.active) toggleFold(row);
      else if ("parent" in row && row.parent) {
        event.preventDefault();
        focusKey(row.parent);
        return;
      }
    } else return;
    event.preventDefault();
    const next = to === null ? undefined : rows[to];
    if (next) focusKey(next.key);
  };

  const toggleFold = (row: TreeRow): void => {
    if (row.kind === "pack") ctx.togglePackFold(row.name);
    else if (row.kind === "group") ctx.toggleGroupFold(groupKey(row.pack, row.group));
  };

  const renderRow = (row: TreeRow, index: number): ReactNode => {
    const common = {
      "data-key": row.key,
      role: "treeitem",
      "aria-level": ctx.grouped ? row.level : 1,
      tabIndex: row.key === tabStop ? 0 : -1,
      onFocus: () => model.setFocusedKey(row.key),
      onKeyDown: (e: ReactKeyboardEvent<HTMLElement>) => onKeyDown(e, row, index),
    } as const;
    if (row.kind === "pack") {
      return <PackRow row={row} common={common} {...{ ctx, model, actions, drag }} toggle={() => toggleFold(row)} />;
    }
    if (row.kind === "group") {
      return <GroupRow row={row} common={common} {...{ ctx, model, actions, drag }} toggle={() => toggleFold(row)} />;
    }
    const prompt = byId.get(row.id);
    if (!prompt) return null;
    return <PromptRow prompt={prompt} row={row} common={common} queryText={queryText} {...{ ctx, model, actions, drag }} />;
  };

  const empty = ctx.libraryState === "ready" && rows.length === 0 && !filtered.active;
  // The scroller's size comes from the column around it: its rows, which a filter key
  // changes, are laid out and painted within it.
  return (
    <div ref={scroller} className="min-h-0 flex-1 overflow-y-auto px-1.5 pb-2 [contain:strict]">
      {empty && <p className="px-1.5 py-4 text-ui text-muted-foreground">No packs yet. New makes one.</p>}
      <div
        role="tree"
        aria-label="Library"
        aria-multiselectable="true"
        className="relative w-full"
        style={{ height: virtualizer.getTotalSize() }}
      >
        {virtualizer.getVirtualItems().map((item) => {
          const row = rows[item.index]!;
          return (
            <div
              key={item.key}
              data-index={item.index}
              ref={virtualizer.measureElement}
              className="absolute left-0 top-0 w-full"
              style={{ transform: `translateY(${item.start}px)` }}
              {...dropProps(row, byId)}
            >
              {renderRow(row, item.index)}
            </div>
          );
        })}
      </div>
    </div>
  );
}

// Every row tells which pack and group a prompt dropped on it would go to.
function dropProps(row: TreeRow, byId: Map<string, Snippet>): Record<string, string> {
  if (row.kind === "pack") return { "data-drop-pack": row.name, "data-drop-group": "" };
  if (row.kind === "group") return { "data-drop-pack": row.pack, "data-drop-group": row.group };
  const p = byId.get(row.id);
  return p ? { "data-drop-pack": packOf(p), "data-drop-group": p.group ?? "" } : {};
}

interface RowProps {
  ctx: ManagerContext;
  model: SidebarModel;
  actions: LibraryActions;
  drag: DragModel;
  common: Record<string, unknown>;
}

function ActionsButton({ label, onOpen }: { label: string; onOpen(x: number, y: number): void }) {
  return (
    <button
      type="button"
      aria-hidden
      tabIndex={-1}
      title="Actions"
      aria-label={label}
      className="invisible ml-auto inline-flex size-5 shrink-0 items-center justify-center rounded-sm text-muted-foreground hover:bg-hover hover:text-foreground group-hover/row:visible group-focus-visible/row:visible"
      onClick={(e) => {
        e.stopPropagation();
        const row = e.currentTarget.closest<HTMLElement>('[role="treeitem"]');
        row?.focus();
        const r = e.currentTarget.getBoundingClientRect();
        onOpen(r.left, r.bottom + 4);
      }}
    >
      {MORE_ICON}
    </button>
  );
}

function Chevron({ open, onToggle }: { open: boolean; onToggle(): void }) {
  return (
    <span
      className={cn(CHEVRON_BOX_CLASS, "cursor-pointer text-muted-foreground")}
      title={open ? "Collapse" : "Expand"}
      onPointerDown={(e) => {
        // Pressing the chevron moves the focus to its row.
        e.currentTarget.closest<HTMLElement>('[role="treeitem"]')?.focus();
        e.preventDefault();
      }}
      onClick={(e) => {
        e.stopPropagation();
        onToggle();
      }}
    >
      <FoldChevron open={open} />
    </span>
  );
}

function RenameField({ label, value, onDone, onCancel }: { label: string; value: string; onDone(text: string): void; onCancel(): void }) {
  const done = useRef(false);
  return (
    <input
      aria-label={label}
      defaultValue={value}
      dir="auto"
      autoFocus
      onFocus={(e) => e.currentTarget.select()}
      className="h-6 min-w-0 flex-1 rounded-sm border border-focus bg-background px-1 text-ui text-foreground outline-none"
      onClick={(e) => e.stopPropagation()}
      onDoubleClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (isEnterKey(e)) {
          e.preventDefault();
          done.current = true;
          onDone(e.currentTarget.value.trim());
        } else if (e.key === "Escape") {
          e.preventDefault();
          done.current = true;
          onCancel();
        }
      }}
      onBlur={() => {
        if (!done.current) onCancel();
      }}
    />
  );
}

function PackRow({ row, common, ctx, model, actions, drag, toggle }: RowProps & { row: Extract<TreeRow, { kind: "pack" }>; toggle(): void }) {
  const meta = ctx.packMeta.find((p) => p.name === row.name);
  const locked = meta?.locked === true;
  const colour = PACK_COLORS.find((c) => c.id === meta?.color);
  const total = model.tree.totals.get(row.name) ?? 0;
  const filtering = model.filtered.active;
  const countText = filtering ? `${row.count} / ${total}` : String(row.count);
  const spoken = filtering ? `${row.count} of ${total}` : String(row.count);
  const n = filtering ? total : row.count;
  const label =
    `${row.name}, ${spoken} ${countLabel(n)}` + (locked ? ", locked" : "") + (colour ? `, ${colour.label.toLowerCase()}` : "");
  const selected = ctx.view.kind === "overview" && ctx.view.focus.pack === row.name && ctx.view.focus.group === undefined;
  const renaming = actions.renaming?.name === row.name;
  const isTarget = drag.target?.pack === row.name && drag.target.group === "";
  return (
    <div
      {...common}
      aria-label={label}
      aria-expanded={row.hasChildren ? row.expanded : undefined}
      aria-selected={selected}
      title={`${row.name} — right-click or ⋯ for actions`}
      className={cn(
        treeHeadClass("pack"),
        TREE_FOCUS_CLASS,
        "group/row px-1 aria-selected:bg-band hover:bg-hover",
        filtering && row.count === 0 && "opacity-50",
        isTarget && "bg-band ring-1 ring-focus",
      )}
      onClick={() => model.openRow(row)}
      onDoubleClick={() => ctx.setRenaming({ name: row.name, surface: "sidebar", fresh: false })}
      onContextMenu={(e: ReactMouseEvent) => {
        e.preventDefault();
        actions.openPackCtx(e.clientX, e.clientY, row.name, row.count);
      }}
    >
      <Chevron open={row.expanded} onToggle={toggle} />
      {renaming ? (
        <RenameField
          label={`Rename pack ${row.name}`}
          value={row.name}
          onDone={(text) => void actions.renamePack(row.name, text)}
          onCancel={() => ctx.setRenaming(null)}
        />
      ) : (
        <span className="min-w-0 flex-1 truncate">
          <bdi dir="auto">{row.name}</bdi>
        </span>
      )}
      <ActionsButton label={`Actions for pack ${row.name}`} onOpen={(x, y) => actions.openPackCtx(x, y, row.name, row.count)} />
      <PackSwatch color={meta?.color} />
      {locked && <Lock aria-hidden className="size-3 shrink-0 text-muted-foreground" />}
      <CountText>{countText}</CountText>
    </div>
  );
}

function GroupRow({ row, common, ctx, model, actions, drag, toggle }: RowProps & { row: Extract<TreeRow, { kind: "group" }>; toggle(): void }) {
  const key = groupKey(row.pack, row.group);
  const selected = ctx.view.kind === "overview" && ctx.view.focus.pack === row.pack && ctx.view.focus.group === row.group;
  const renaming = actions.renamingGroup?.key === key;
  const isTarget = drag.target?.pack === row.pack && drag.target.group === row.group;
  return (
    <div
      {...common}
      aria-label={`${row.group}, ${row.count} ${countLabel(row.count)}`}
      aria-expanded={row.hasChildren ? row.expanded : undefined}
      aria-selected={selected}
      title={`${row.group} — right-click or ⋯ for actions`}
      className={cn(
        treeHeadClass("group"),
        TREE_FOCUS_CLASS,
        "group/row pr-1 [--tree-indent:1.0625rem] aria-selected:bg-band hover:bg-hover",
        isTarget && "bg-band ring-1 ring-focus",
      )}
      onClick={() => model.openRow(row)}
      onDoubleClick={() => ctx.setRenamingGroup({ key, surface: "sidebar" })}
      onContextMenu={(e: ReactMouseEvent) => {
        e.preventDefault();
        actions.openGroupCtx(e.clientX, e.clientY, row.pack, row.group, row.count);
      }}
    >
      <Chevron open={row.expanded} onToggle={toggle} />
      {renaming ? (
        <RenameField
          label={`Rename group ${row.group}`}
          value={row.group}
          onDone={(text) => void actions.renameGroup(row.pack, row.group, text)}
          onCancel={() => ctx.setRenamingGroup(null)}
        />
      ) : (
        <span className="min-w-0 flex-1 truncate">
          <bdi dir="auto">{row.group}</bdi>
        </span>
      )}
      <ActionsButton
        label={`Actions for group ${row.group}`}
        onOpen={(x, y) => actions.openGroupCtx(x, y, row.pack, row.group, row.count)}
      />
      <CountText>{row.count}</CountText>
    </div>
  );
}

function PromptRow(
  props: RowProps & { prompt: Snippet; row: Extract<TreeRow, { kind: "prompt" }>; queryText: string },
) {
  const { prompt, row, common, ctx, model, actions, drag, queryText } = props;
  const title = prompt.title || "(untitled)";
  const place = prompt.group ? `${packOf(prompt)} › ${prompt.group}` : packOf(prompt);
  const selected = ctx.selection.has(prompt.id);
  const several = ctx.selection.size > 1;
  const active = ctx.activeId === prompt.id && !several;
  // An edit of the prompt that its editor, now gone, could not save yet.
  const unsaved = useSyncExternalStore(ctx.keptEdits.subscribe, ctx.keptEdits.ids).has(prompt.id);
  const label =
    title + (prompt.pinned ? ", pinned" : "") + (unsaved ? ", edit not saved" : "") + (ctx.grouped ? "" : `, in ${place}`);
  const dragged = drag.dragging?.id === prompt.id;
  const indent = ctx.grouped ? (row.level === 3 ? "[--tree-indent:2.75rem]" : "[--tree-indent:1.6rem]") : "[--tree-indent:0.5rem]";
  return (
    <div
      {...common}
      aria-label={label}
      aria-selected={selected}
      className={cn(
        TREE_ROW_CLASS,
        TREE_FOCUS_CLASS,
        indent,
        "group/row pr-1",
        active && "bg-band text-foreground",
        selected && several && "shadow-[inset_0_0_0_1px_var(--focus)]",
        !active && "hover:bg-hover",
        ctx.grouped && "cursor-grab",
        dragged && "opacity-40",
      )}
      onPointerDown={(e) => drag.onPointerDown(e, prompt)}
      onPointerMove={drag.onPointerMoveRow}
      onPointerLeave={drag.onPointerLeaveRow}
      // Keys typed just before the press may still be on their way: the focus stays in
      // the editor's field for them, and the row takes it once they are in.
      onMouseDown={(e) => {
        if (e.button === 0 && typingInEditor()) e.preventDefault();
      }}
      onClick={(e) => {
        if (drag.takeSwallowedClick()) return;
        const mods = { ctrl: e.ctrlKey || e.metaKey, shift: e.shiftKey };
        if (!typingInEditor()) {
          model.clickPrompt(prompt.id, mods);
          return;
        }
        const el = e.currentTarget;
        afterTypedKeys(() => {
          model.clickPrompt(prompt.id, mods);
          if (el.isConnected) el.focus();
        });
      }}
      onContextMenu={(e: ReactMouseEvent) => {
        e.preventDefault();
        actions.openRowCtx(e.clientX, e.clientY, model.selectionFor(prompt.id));
      }}
    >
      <div className="flex min-w-0 flex-1 flex-col">
        <span className="flex min-w-0 items-center gap-1">
          <span className="min-w-0 flex-1" dir="auto">
            <MatchTitle title={title} indices={titleMarks(title, queryText)} />
          </span>
        </span>
        {!ctx.grouped && (
          <span className="truncate text-micro text-muted-foreground">
            <bdi dir="auto">{place}</bdi>
          </span>
        )}
      </div>
      {ctx.grouped && GRIP_ICON}
      {unsaved && (
        <span title="Edit not saved yet: it is tried again every few seconds" className="flex shrink-0">
          <TriangleAlert aria-hidden data-unsaved="" className="size-3 text-warn" />
        </span>
      )}
      {prompt.pinned && PIN_MARK}
      <ActionsButton
        label={`Actions for ${title}`}
        onOpen={(x, y) => actions.openRowCtx(x, y, model.selectionFor(prompt.id))}
      />
    </div>
  );
}
