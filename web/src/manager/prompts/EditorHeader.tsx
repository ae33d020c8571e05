// The bar above the editor: where the prompt lives (pack › group, each opening its
// overview), Move to…, how often it was pasted, the pin toggle and the prompt menu.
import { ChevronRight, FolderInput, MoreHorizontal, Pin } from "lucide-react";
import { DEFAULT_PACK_NAME } from "../../core/packNames";
import { plural } from "../../core/settings";
import { Button } from "../../panel/widgets";
import { cn } from "../../panel/cn";
import { useManager } from "../store/context";
import { belowButton } from "./EditorArea";
import { useLibraryActions } from "../actions/useLibraryActions";

export function EditorHeader() {
  const ctx = useManager();
  const menus = useLibraryActions("editor");
  const prompt = ctx.activeId ? ctx.snippets.find((s) => s.id === ctx.activeId) : undefined;
  if (ctx.settingsOpen || ctx.view.kind !== "prompt" || !prompt || ctx.selection.size > 1) return null;

  const pack = prompt.pack || DEFAULT_PACK_NAME;
  const group = prompt.group ?? "";
  const uses = prompt.uses ?? 0;
  const pinned = prompt.pinned === true;
  const only = new Set([prompt.id]);

  return (
    <div className="@container/header flex h-11 shrink-0 items-center gap-1 border-b border-border px-3">
      <nav aria-label="Place" className="flex min-w-0 items-center gap-0.5">
        {/* The place gives way first in a narrow window: its names end in "…". */}
        <Button
          variant="ghost"
          size="sm"
          className="min-w-0 shrink"
          title={`Show the prompts in ${pack}${group ? "" : " (Esc)"}`}
          onClick={() => ctx.openOverview({ pack })}
        >
          <bdi className="min-w-0 truncate">{pack}</bdi>
        </Button>
        {group && (
          <>
            <ChevronRight aria-hidden className="size-3.5 shrink-0 text-muted-foreground" />
            <span className="sr-only">›</span>
            <Button
              variant="ghost"
              size="sm"
              className="min-w-0 shrink"
              title={`Show the prompts in ${group} (Esc)`}
              onClick={() => ctx.openOverview({ pack, group })}
            >
              <bdi className="min-w-0 truncate">{group}</bdi>
            </Button>
          </>
        )}
      </nav>
      <Button
        variant="ghost"
        size="icon-sm"
        aria-label="Move to another pack or group"
        title="Move to…"
        aria-haspopup="menu"
        onClick={(e) => menus.openMoveTo(...belowButton(e.currentTarget), prompt.id)}
      >
        <FolderInput aria-hidden />
      </Button>
      <div className="ml-auto flex items-center gap-1">
        {uses > 0 && (
          // Left out where the header is narrow: the place's name needs the room more.
          <span
            className="hidden shrink-0 whitespace-nowrap px-1 text-xs tabular-nums text-muted-foreground @min-[24rem]/header:inline"
            title={`Pasted ${plural(uses, "time")}`}
          >
            {`Used ${uses}×`}
          </span>
        )}
        <Button
          variant="ghost"
          size="sm"
          aria-pressed={pinned}
          className={cn(pinned && "text-warn")}
          title={pinned ? "Unpin: leaves the popup's top slots" : "Pin: always in the popup's top slots"}
          onClick={() => void menus.togglePin(only)}
        >
          <Pin aria-hidden className={cn(pinned && "fill-current")} />
          {/* Only the pin shows where the header is narrow; the word is still its name. */}
          <span className="@max-[24rem]/header:sr-only">{pinned ? "Pinned" : "Pin"}</span>
        </Button>
        <Button
          variant="ghost"
          size="icon-sm"
          aria-label="Prompt actions"
          title="Pin, move, tag, export, delete"
          aria-haspopup="menu"
          onClick={(e) => menus.openRowCtx(...belowButton(e.currentTarget), only)}
        >
          <MoreHorizontal aria-hidden />
        </Button>
      </div>
      {menus.element}
    </div>
  );
}
