// One prompt of an overview as a card: a click opens it in the editor, Ctrl+C copies
// it, right-click (or the Menu key) opens its menu; the copy button sits in a corner.
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { Check, Copy, Pin } from "lucide-react";
import { requiredInputs } from "../../core/template";
import { collapseWhitespace, cutUnits, isBlank } from "../../core/text";
import type { Snippet } from "../../core/types";
import { AsksBadge, TagChips, TemplatePreview } from "../../panel/widgets";
import { cn } from "../../panel/cn";
import { copyPrompt } from "./copyPrompt";
import { UNTITLED } from "./editModel";
import { COPIED_SHOWN_MS } from "./Editor";

// A card previews this much of the text, on at most three lines.
const PREVIEW_CHARS = 800;
const CARD_TAGS = 3;

export interface CardProps {
  prompt: Snippet;
  clipboard: string | null;
  // "{pack} › {group}" in the all-prompts overview.
  place?: string | undefined;
  onOpen: (id: string) => void;
  onMenu: (x: number, y: number, id: string) => void;
  onCopied: () => void;
}

export function Card({ prompt, clipboard, place, onOpen, onMenu, onCopied }: CardProps) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current !== null) clearTimeout(timer.current);
  }, []);

  const title = prompt.title === "" ? UNTITLED : prompt.title;
  const inputs = requiredInputs(prompt);
  const pinned = prompt.pinned === true;
  const uses = prompt.uses ?? 0;
  const preview = collapseWhitespace(cutUnits(prompt.text ?? "", PREVIEW_CHARS));
  const asksId = `asks-${prompt.id}`;

  const copy = async () => {
    const ok = await copyPrompt(prompt);
    onCopied();
    if (!ok) return;
    setCopied(true);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_SHOWN_MS);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget) return;
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      onOpen(prompt.id);
    } else if (e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey)) {
      e.preventDefault();
      const r = e.currentTarget.getBoundingClientRect();
      onMenu(r.left + 24, r.bottom, prompt.id);
    } else if (e.ctrlKey && !e.shiftKey && !e.altKey && e.key.toLowerCase() === "c") {
      e.preventDefault();
      void copy();
    }
  };

  const onContextMenu = (e: MouseEvent<HTMLDivElement>) => {
    e.preventDefault();
    onMenu(e.clientX, e.clientY, prompt.id);
  };

  return (
    <div className="group/card relative">
      <div
        role="button"
        tabIndex={0}
        aria-label={pinned ? `${title}, pinned` : title}
        aria-describedby={inputs.length > 0 ? asksId : undefined}
        title={`${title} — click edits, Ctrl+C copies, right-click for actions`}
        onClick={() => onOpen(prompt.id)}
        onKeyDown={onKeyDown}
        onContextMenu={onContextMenu}
        className="flex h-full cursor-pointer flex-col gap-1.5 rounded-lg border border-border bg-card p-3 pr-9 text-left text-card-foreground outline-none hover:border-input focus-visible:border-focus"
      >
        <div className="flex min-w-0 items-center gap-1.5">
          <bdi className="min-w-0 truncate text-ui font-semibold text-heading-strong">{title}</bdi>
          <AsksBadge inputs={inputs} id={asksId} />
          {uses > 0 && <span className="shrink-0 text-xs tabular-nums text-muted-foreground">{`${uses}×`}</span>}
          {pinned && <Pin aria-hidden className="size-3 shrink-0 fill-current text-warn" />}
        </div>
        {place && (
          <bdi className="block truncate text-xs text-muted-foreground" dir="auto">
            {place}
          </bdi>
        )}
        <div className="line-clamp-3 text-xs leading-5 text-muted-foreground" dir="auto">
          {isBlank(preview) ? (
            <em>(empty)</em>
          ) : (
            <TemplatePreview text={preview} clipboard={clipboard} configValues={prompt.configValues} />
          )}
        </div>
        {(prompt.tags?.length ?? 0) > 0 && (
          <div className="mt-auto flex min-w-0 flex-wrap gap-1">
            <TagChips tags={prompt.tags ?? []} max={CARD_TAGS} />
          </div>
        )}
      </div>
      <button
        type="button"
        aria-label={`Copy ${title}`}
        title={inputs.length > 0 ? "Copy (fill-in fields stay as typed, for you to fill in)" : "Copy"}
        onClick={() => void copy()}
        className={cn(
          "absolute right-2 top-2 inline-flex size-6 cursor-pointer items-center justify-center rounded-md text-muted-foreground",
          "opacity-60 hover:bg-hover hover:text-foreground hover:opacity-100 focus-visible:opacity-100 focus-ring group-hover/card:opacity-100",
        )}
      >
        {copied ? <Check aria-hidden className="size-3.5 text-success" /> : <Copy aria-hidden className="size-3.5" />}
      </button>
    </div>
  );
}
