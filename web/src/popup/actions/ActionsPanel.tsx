// The actions panel: a floating list of numbered actions for one prompt.
import { CircleAlert } from "lucide-react";
import { cn } from "../../panel/cn";
import { KeyCap, MENU_ITEM_CLASS, POPOVER_CLASS } from "../../panel/widgets";
import type { ActionItem } from "./items";

export interface ActionsPanelProps {
  title: string;
  items: readonly ActionItem[];
  selected: number;
  keyboard: boolean;
  alert: string | null;
  onRun(index: number): void;
  onHover(index: number): void;
}

export function ActionsPanel({ title, items, selected, keyboard, alert, onRun, onHover }: ActionsPanelProps) {
  return (
    <div
      role="menu"
      aria-label={`Actions for ${title}`}
      className={cn(POPOVER_CLASS, "absolute inset-x-2 bottom-2 z-20 flex max-h-[calc(100%-1rem)] flex-col gap-0.5 overflow-y-auto")}
      onMouseDown={(e) => e.preventDefault()}
    >
      <div className="truncate px-2 pb-1 pt-0.5 name-label">
        <bdi>{title}</bdi>
      </div>
      {alert && (
        <div role="alert" className="mx-1 mb-1 flex items-center gap-1.5 rounded-md bg-warn/15 px-2 py-1 text-ui text-warn">
          <CircleAlert aria-hidden className="size-3.5 shrink-0" />
          {alert}
        </div>
      )}
      {items.map((item, i) => (
        <button
          key={item.id}
          type="button"
          role="menuitem"
          tabIndex={-1}
          data-selected={i === selected ? "" : undefined}
          className={cn(
            MENU_ITEM_CLASS,
            i === selected && (keyboard ? "bg-hover shadow-[inset_1.5px_0_0_0_var(--focus)]" : "bg-hover"),
            item.danger && "text-destructive",
          )}
          onMouseMove={() => {
            if (i !== selected) onHover(i);
          }}
          onClick={() => onRun(i)}
        >
          <KeyCap aria-hidden>{i + 1}</KeyCap>
          {item.label}
        </button>
      ))}
    </div>
  );
}
