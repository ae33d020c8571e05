// The preview card: a prompt's whole text as it will paste, beside its row.
import { useLayoutEffect, useRef, type RefObject } from "react";
import { Copy } from "lucide-react";
import type { Snippet } from "../../core/types";
import { cn } from "../../panel/cn";
import { Button, KeyCombo, POPOVER_CLASS, TemplatePreview } from "../../panel/widgets";
import type { CardPlace } from "./place";

// When the clipboard lies below the visible part, the card scrolls so that it shows
// this far below the card's top.
const CLIP_OFFSET = 24;

export interface PreviewCardProps {
  id: string;
  prompt: Snippet;
  clipboard: string;
  place: CardPlace;
  keyboard: boolean;
  cardRef: RefObject<HTMLDivElement | null>;
  onMeasure(height: number, scrolls: boolean): void;
  onCopy(): void;
  onEnter(): void;
  onLeave(): void;
}

export function PreviewCard(p: PreviewCardProps) {
  const body = useRef<HTMLDivElement | null>(null);
  useLayoutEffect(() => {
    const el = p.cardRef.current;
    const scroller = body.current;
    if (!el || !scroller) return;
    p.onMeasure(el.scrollHeight - scroller.clientHeight + scroller.scrollHeight, scroller.scrollHeight > scroller.clientHeight + 1);
  });
  const { prompt, clipboard } = p;
  useLayoutEffect(() => {
    const scroller = body.current;
    const clip = scroller?.querySelector<HTMLElement>("[data-clip]");
    if (!scroller || !clip) return;
    const at = clip.offsetTop;
    if (at > scroller.scrollTop + scroller.clientHeight) scroller.scrollTop = at - CLIP_OFFSET;
  }, [prompt, clipboard]);
  return (
    <div
      ref={p.cardRef}
      id={p.id}
      role="dialog"
      aria-label="Preview"
      className={cn(POPOVER_CLASS, "fixed z-10 flex flex-col gap-1 p-0")}
      style={{ top: p.place.top, left: p.place.left, width: p.place.width, maxHeight: p.place.maxHeight }}
      onMouseEnter={p.onEnter}
      onMouseLeave={p.onLeave}
      onMouseDown={(e) => e.preventDefault()}
    >
      <div className="flex items-center gap-1 px-2.5 pt-2">
        <bdi className="min-w-0 flex-1 truncate text-ui font-semibold">{p.prompt.title}</bdi>
        <Button variant="ghost" size="xs" onClick={p.onCopy} aria-label="Copy">
          <Copy aria-hidden />
          Copy
          {p.keyboard && <KeyCombo combo="Ctrl ↵" />}
        </Button>
      </div>
      <div
        ref={body}
        data-preview-body=""
        dir="auto"
        className="relative min-h-0 flex-1 overflow-y-auto whitespace-pre-wrap break-words px-2.5 pb-2 text-ui leading-relaxed text-muted-foreground"
      >
        <TemplatePreview text={p.prompt.text ?? ""} clipboard={p.clipboard} configValues={p.prompt.configValues} />
      </div>
    </div>
  );
}
