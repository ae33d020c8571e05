// The clipboard line above the list: what a {clipboard} prompt will paste, the way
// into the whole text, and the button that saves it as a new prompt.
import type { RefObject } from "react";
import { ChevronDown, Clipboard } from "lucide-react";
import { clipboardFacts } from "../../core/clipboard";
import { plural } from "../../core/settings";
import { cn } from "../../panel/cn";
import { ClipboardBadges, KeyCombo } from "../../panel/widgets";

export const SHOW_CLIPBOARD_TIP = "Show the whole clipboard (Ctrl+↓)";
export const HIDE_CLIPBOARD_TIP = "Hide the clipboard (Esc)";

export interface ClipboardLineProps {
  id: string;
  lineRef: RefObject<HTMLDivElement | null>;
  clipboard: string;
  empty: boolean;
  // Some prompt of the library pastes the clipboard.
  someUseIt: boolean;
  viewerOpen: boolean;
  onToggleViewer(): void;
  onNewPrompt(): void;
}

export function ClipboardLine(p: ClipboardLineProps) {
  const newButton = (
    <button
      type="button"
      aria-label="New prompt from clipboard (Ctrl N)"
      title={p.empty ? "Copy something first — Ctrl+N saves the clipboard as a new prompt" : "New prompt from clipboard (Ctrl+N)"}
      className={cn("ms-auto inline-flex shrink-0 cursor-pointer items-center self-start rounded-sm p-0.5 hover:bg-hover", p.empty && "opacity-50")}
      onMouseDown={(e) => e.preventDefault()}
      onClick={p.onNewPrompt}
    >
      <KeyCombo combo="Ctrl+N" />
    </button>
  );
  if (p.empty) {
    return (
      <div id={p.id} ref={p.lineRef} className="mx-2 mt-1.5 flex items-center gap-1.5 text-micro text-warn" data-clipboard="empty">
        <Clipboard aria-hidden className="size-3.5 shrink-0" />
        <span>{p.someUseIt ? "Clipboard is empty — prompts paste without it" : "Clipboard is empty"}</span>
        {newButton}
      </div>
    );
  }
  const tip = p.viewerOpen ? HIDE_CLIPBOARD_TIP : SHOW_CLIPBOARD_TIP;
  const facts = clipboardFacts(p.clipboard);
  const ends = facts.ends;
  const toggle = (
    e: React.MouseEvent<HTMLElement>,
  ) => {
    e.preventDefault();
    p.onToggleViewer();
  };
  if (ends) {
    return (
      // The frame holds the box that opens the viewer and, at its right end, the new
      // prompt's chip.
      <div id={p.id} ref={p.lineRef} className="mx-2 mt-1.5 flex items-start rounded-md border border-border" data-clipboard="ends">
        <button
          type="button"
          title={tip}
          aria-expanded={p.viewerOpen}
          className="flex min-w-0 flex-1 cursor-pointer flex-col self-stretch rounded-md py-1 ps-2 pe-1 text-left text-micro hover:bg-hover"
          onMouseDown={(e) => e.preventDefault()}
          onClick={toggle}
        >
          <span className="flex items-center gap-1 text-muted-foreground">
            <Clipboard aria-hidden className="size-3 shrink-0" />
            <span className="font-semibold">Clipboard</span>
            <ClipboardBadges clipboard={p.clipboard} lines={false} />
            <span className="tabular-nums">{plural(ends.total, "line")}</span>
            <KeyCombo combo={p.viewerOpen ? "Esc" : "Ctrl+↓"} className="ms-auto" />
          </span>
          <bdi dir="auto" className="block truncate font-mono text-foreground">{ends.head}</bdi>
          {ends.between > 0 && <span className="text-muted-foreground">{`⋯ ${plural(ends.between, "line")} ⋯`}</span>}
          <bdi dir="auto" className="block truncate font-mono text-foreground">{ends.tail}</bdi>
        </button>
        <span className="me-1 mt-1 inline-flex shrink-0">{newButton}</span>
      </div>
    );
  }
  return (
    <div id={p.id} ref={p.lineRef} className="mx-2 mt-1.5 flex items-center gap-1.5 text-micro" data-clipboard="line">
      <Clipboard aria-hidden className="size-3.5 shrink-0 text-muted-foreground" />
      <span className="shrink-0 font-semibold text-muted-foreground">Clipboard</span>
      <ClipboardBadges clipboard={p.clipboard} />
      <button
        type="button"
        title={tip}
        aria-expanded={p.viewerOpen}
        className="flex min-w-0 flex-1 cursor-pointer items-center gap-1 rounded-sm px-1 text-left text-foreground hover:bg-hover"
        onMouseDown={(e) => e.preventDefault()}
        onClick={toggle}
      >
        <bdi dir="auto" className="min-w-0 flex-1 truncate">{facts.preview}</bdi>
        <ChevronDown aria-hidden className={cn("size-3 shrink-0 transition-transform", p.viewerOpen && "rotate-180")} />
      </button>
      {newButton}
    </div>
  );
}
