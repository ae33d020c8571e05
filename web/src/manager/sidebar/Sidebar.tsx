// The left column of the manager page: filter, display options, the New button, the
// library tree, the settings button, and the edge that resizes it.
import { Plus, Settings, SlidersHorizontal } from "lucide-react";
import { fmtHotkey } from "../../core";
import { Button, FOOTER_BAR_CLASS, cn } from "../../panel";
import { useLibraryActions } from "../actions/useLibraryActions";
import { header, sep } from "../menus/entries";
import { useMenu } from "../menus/useMenu";
import { useManager } from "../store/context";
import { FilterBox } from "./FilterBox";
import { Tree } from "./Tree";
import { GHOST_DX, GHOST_DY, useDrag } from "./useDrag";
import { useSidebar } from "./useSidebar";
import { useFilterWarmUp } from "./warmUp";
import { useWidth } from "./useWidth";

const ORDER_NAMES = { uses: "Most used", title: "A–Z", custom: "Custom" } as const;

export function Sidebar() {
  const ctx = useManager();
  const model = useSidebar(ctx);
  const actions = useLibraryActions("sidebar", {
    moveRow: model.moveRow,
    movePack: model.movePack,
    moveGroup: model.moveGroup,
    canMoveRow: model.canMoveRow,
    canMovePack: model.canMovePack,
    canMoveGroup: model.canMoveGroup,
  });
  const drag = useDrag(ctx, ctx.grouped);
  const width = useWidth();
  const options = useMenu();
  // The filter's first key finds its work and its code ready (warmUp.tsx).
  useFilterWarmUp({ ctx, model, actions, drag, width: width.width });

  const viewName = ctx.grouped ? "packs" : "one list";
  const orderName = ORDER_NAMES[ctx.orderBy];
  const changed = !ctx.grouped || ctx.orderBy !== "uses";

  const openOptions = (x: number, y: number): void =>
    options.open(x, y, [
      header("View"),
      { kind: "item", label: "Packs", checked: ctx.grouped, run: () => ctx.setGrouped(true) },
      { kind: "item", label: "One list", checked: !ctx.grouped, run: () => ctx.setGrouped(false) },
      sep,
      header("Order"),
      { kind: "item", label: "Most used", checked: ctx.orderBy === "uses", run: () => ctx.setOrderBy("uses") },
      { kind: "item", label: "A–Z", checked: ctx.orderBy === "title", run: () => ctx.setOrderBy("title") },
      {
        kind: "item",
        label: "Custom — Alt+↑/↓ to arrange",
        checked: ctx.orderBy === "custom",
        run: () => ctx.setOrderBy("custom"),
      },
      sep,
      { kind: "item", label: "Collapse all", disabled: !ctx.grouped, run: () => ctx.foldAll(true) },
      { kind: "item", label: "Expand all", disabled: !ctx.grouped, run: () => ctx.foldAll(false) },
    ]);

  const status = model.statusLine;
  return (
    <aside
      className={cn("relative flex shrink-0 flex-col border-r border-border bg-sidebar", drag.dragging && "cursor-grabbing")}
      style={{ width: width.width }}
    >
      {/* What a filter key changes (the box, the status line, the rows) is laid out and
          painted within this column: laid out with the page around it, a key's change
          laid out the whole window again and WebKitGTK repainted all of it, the editor's
          side included. The menus, the resize edge and the drag's ghost stay outside, so
          their fixed places are the window's. */}
      <div className="flex min-h-0 flex-1 flex-col [contain:strict]">
        <div className="flex flex-col gap-1.5 p-2 pb-1">
          <div className="flex items-center gap-1">
            <div className="min-w-0 flex-1">
              <FilterBox
                filter={ctx.filter}
                scope={model.scope}
                narrow={width.narrow}
                onQuery={model.changeQuery}
                onClear={model.clearFilter}
                onRemoveScope={() => model.setScope(null)}
              />
            </div>
            <Button
              variant="ghost"
              size="icon"
              className="relative"
              aria-label={`Display options: ${viewName}, ${orderName}`}
              title={`Display: ${viewName}, ${orderName}` + (changed ? " (changed from the defaults)" : "")}
              aria-haspopup="menu"
              onClick={(e) => {
                const r = e.currentTarget.getBoundingClientRect();
                openOptions(r.left, r.bottom + 4);
              }}
            >
              <SlidersHorizontal />
              {changed && <span aria-hidden className="absolute right-1 top-1 size-1.5 rounded-full bg-focus" />}
            </Button>
          </div>
          {status && (
            <p aria-live="polite" className="px-1 text-micro text-muted-foreground">
              {status.text}
              {status.elsewhere > 0 && (
                <>
                  {" · "}
                  <button type="button" className="cursor-pointer text-link hover:underline" onClick={() => model.setScope(null)}>
                    {`${status.elsewhere} more elsewhere`}
                  </button>
                </>
              )}
            </p>
          )}
          <Button
            variant="outline"
            className="w-full border-dashed"
            aria-haspopup="menu"
            onClick={(e) => {
              const r = e.currentTarget.getBoundingClientRect();
              actions.openNewMenu(r.left, r.bottom + 4);
            }}
          >
            <Plus /> New
          </Button>
        </div>
        <Tree ctx={ctx} model={model} actions={actions} drag={drag} />
        <div className={cn(FOOTER_BAR_CLASS, "py-1")}>
          <Button
            variant="ghost"
            size="icon"
            // The footer's text is muted; the button is drawn as the other icon buttons are.
            className="text-foreground"
            aria-label="Settings"
            aria-pressed={ctx.settingsOpen}
            title={ctx.hotkey ? `Settings — popup hotkey: ${fmtHotkey(ctx.hotkey)}` : "Settings"}
            onClick={() => ctx.showSettings(!ctx.settingsOpen)}
          >
            <Settings />
          </Button>
        </div>
        <p className="sr-only" aria-live="polite">
          {model.status}
        </p>
      </div>
      <div
        role="separator"
        aria-orientation="vertical"
        aria-label="Resize sidebar"
        aria-valuemin={width.min}
        aria-valuemax={width.max}
        aria-valuenow={width.width}
        tabIndex={0}
        title="Drag to resize — double-click for the default width"
        className="absolute -right-1 top-0 z-10 h-full w-2 cursor-col-resize outline-none hover:bg-focus/30 focus-visible:bg-focus/40"
        {...width.handle}
      />
      {drag.dragging && drag.pointer && (
        <div
          aria-hidden
          className="pointer-events-none fixed z-50 truncate rounded-md border border-border bg-popover px-2 py-0.5 text-ui shadow-[var(--shadow-pop)]"
          style={{ left: drag.pointer.x + GHOST_DX, top: drag.pointer.y + GHOST_DY, width: drag.dragging.width }}
        >
          <bdi dir="auto">{drag.dragging.title}</bdi>
        </div>
      )}
      {actions.element}
      {options.element}
    </aside>
  );
}
