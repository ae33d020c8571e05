import type { CSSProperties, ReactNode } from "react";
import { ChevronDown, ChevronRight, Pin } from "lucide-react";
import { packColor } from "../../core/tags";
import { cn } from "../cn";

export function PinMark() {
  return <Pin aria-hidden data-pin="" className="size-3 shrink-0 text-muted-foreground opacity-70" />;
}

// The pack's colour dot; nothing for a pack without a colour or with one this
// version does not know.
export function PackSwatch({ color }: { color: string | null | undefined }) {
  const entry = packColor(color);
  if (!entry) return null;
  const style: CSSProperties = { backgroundColor: `var(${entry.cssVar})` };
  return <span aria-hidden data-swatch={entry.id} className="inline-block size-2 shrink-0 rounded-full" style={style} />;
}

export function FoldChevron({ open, className }: { open: boolean; className?: string | undefined }) {
  const Icon = open ? ChevronDown : ChevronRight;
  return <Icon aria-hidden className={cn("size-4", className)} />;
}

export function RowLabel({ children }: { children: ReactNode }) {
  return (
    <span className="min-w-0 flex-1 truncate">
      <bdi>{children}</bdi>
    </span>
  );
}
