import type { ReactNode } from "react";
import { tagColor } from "../../core/tags";
import { cn } from "../cn";
import { Chip, type ChipSize } from "./chip";

export interface TagChipProps {
  tag: string;
  active?: boolean | undefined;
  onClick?: ((tag: string) => void) | undefined;
  onRemove?: (() => void) | undefined;
  // The enclosing row handles the click: it reads the tag from the nearest `data-tag`.
  rowTarget?: boolean | undefined;
  size?: ChipSize | undefined;
  title?: string | undefined;
  className?: string | undefined;
  children?: ReactNode;
}

export function TagChip({ tag, active = false, onClick, onRemove, rowTarget = false, size = "sm", title, className, children }: TagChipProps) {
  const filterText = active ? `Clear #${tag} filter` : `Filter by #${tag}`;
  const tip = title ?? (onClick || rowTarget ? filterText : undefined);
  return (
    <Chip
      tone="tag"
      size={size}
      hue={tagColor(tag)}
      active={active}
      title={tip}
      removeLabel={`Remove #${tag}`}
      onRemove={onRemove}
      onClick={
        onClick &&
        ((event) => {
          // The chip filters; the row around it must not also open or pick.
          event.stopPropagation();
          onClick(tag);
        })
      }
      aria-label={onClick ? filterText : undefined}
      aria-pressed={onClick ? active : undefined}
      data-tag={rowTarget ? tag : undefined}
      className={cn(rowTarget && "max-w-28 cursor-pointer", className)}
    >
      <span className={rowTarget ? "min-w-0 truncate" : undefined}>{tag}</span>
      {children}
    </Chip>
  );
}

export interface TagChipsProps {
  tags: readonly string[];
  max: number;
  // Lower-case tags of the active tag filters.
  activeTags?: ReadonlySet<string> | readonly string[] | undefined;
  onTag?: ((tag: string) => void) | undefined;
  rowTarget?: boolean | undefined;
}

// Up to `max` tag chips, the active ones first when some are cut, then "+N".
export function TagChips({ tags, max, activeTags, onTag, rowTarget }: TagChipsProps) {
  const active = new Set(activeTags ?? []);
  const isActive = (tag: string) => active.has(tag.toLowerCase());
  const ordered =
    active.size > 0 && tags.length > max ? [...tags.filter(isActive), ...tags.filter((t) => !isActive(t))] : tags;
  const shown = ordered.slice(0, max);
  const rest = ordered.slice(max);
  return (
    <>
      {shown.map((tag, i) => (
        <TagChip key={`${tag}\u0000${i}`} tag={tag} active={isActive(tag)} onClick={onTag} rowTarget={rowTarget} />
      ))}
      {rest.length > 0 && (
        <Chip tone="muted" className="tabular-nums" title={rest.map((t) => `#${t}`).join(", ")}>
          +{rest.length}
        </Chip>
      )}
    </>
  );
}
