import type { CSSProperties, HTMLAttributes, MouseEvent, ReactNode } from "react";
import { cva, type VariantProps } from "class-variance-authority";
import { Plus, X } from "lucide-react";
import { cn } from "../cn";

export const chipVariants = cva("inline-flex items-center rounded-sm border", {
  variants: {
    tone: {
      neutral: "border-transparent bg-secondary text-foreground",
      muted: "border-transparent bg-secondary text-muted-foreground",
      // Ground and border come from the compound variants below (active or not).
      tag: "tag-text dark:tag-text-dark",
      builtin: "border-transparent bg-param-builtin-bg text-param-builtin",
      field: "border-transparent bg-param-field-bg text-param-field",
      config: "border-transparent bg-param-config-bg text-param-config",
      bad: "border-transparent bg-destructive/15 text-destructive",
      warn: "border-transparent bg-warn/15 text-warn",
      primary: "border-transparent bg-primary/15 text-foreground",
    },
    size: {
      sm: "h-4 shrink-0 gap-0.5 whitespace-nowrap px-1.25 text-micro leading-none font-normal",
      md: "h-5 shrink-0 gap-1 whitespace-nowrap px-2 text-xs font-medium",
      // Flows with the text; each line fragment of a wrapped chip is drawn whole.
      inline: "inline box-decoration-clone px-1 text-xs font-medium",
    },
    active: { true: "", false: "" },
    add: {
      true: "cursor-pointer gap-0 overflow-hidden px-0 text-muted-foreground hover:border-primary",
      false: "",
    },
  },
  compoundVariants: [
    { tone: "tag", active: false, class: "tag-tint" },
    { tone: "tag", active: true, class: "tag-fill" },
  ],
  defaultVariants: { tone: "neutral", size: "sm", active: false, add: false },
});

type ChipVariantProps = VariantProps<typeof chipVariants>;
export type ChipTone = NonNullable<ChipVariantProps["tone"]>;
export type ChipSize = NonNullable<ChipVariantProps["size"]>;

export interface ChipProps extends Omit<HTMLAttributes<HTMLElement>, "onClick" | "title" | "className"> {
  tone?: ChipTone | undefined;
  size?: ChipSize | undefined;
  active?: boolean | undefined;
  add?: boolean | undefined;
  // The colour of a tag chip, set on the chip as `--tag`.
  hue?: string | undefined;
  onClick?: ((event: MouseEvent<HTMLElement>) => void) | undefined;
  onRemove?: ((event: MouseEvent<HTMLButtonElement>) => void) | undefined;
  removeLabel?: string | undefined;
  title?: string | undefined;
  className?: string | undefined;
  children?: ReactNode;
}

function RemoveButton({ label, onRemove }: { label: string; onRemove: (event: MouseEvent<HTMLButtonElement>) => void }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      className="-mr-0.5 inline-flex shrink-0 cursor-pointer items-center opacity-70 hover:opacity-100"
      onClick={(event) => {
        // The chip itself (or the row around it) must not also take this click.
        event.stopPropagation();
        onRemove(event);
      }}
    >
      <X className="size-3.5" aria-hidden />
    </button>
  );
}

export function Chip({
  tone,
  size,
  active,
  add,
  hue,
  onClick,
  onRemove,
  removeLabel = "Remove",
  title,
  className,
  style,
  children,
  ...rest
}: ChipProps) {
  const classes = cn(chipVariants({ tone, size, active: !!active, add: !!add }), onClick && "cursor-pointer", className);
  const chipStyle: CSSProperties | undefined = hue ? ({ ...style, "--tag": hue } as CSSProperties) : style;
  const content = add ? (
    <>
      <span className="flex h-full items-center px-1.5">
        <Plus className="size-3" aria-hidden />
      </span>
      <span className="h-full w-px shrink-0 bg-border" aria-hidden />
      <span className="pl-1.5 pr-2">{children}</span>
    </>
  ) : (
    children
  );
  const remove = onRemove && !add ? <RemoveButton label={removeLabel} onRemove={onRemove} /> : null;

  if (onClick && remove) {
    // A button cannot hold another button: the chip becomes a frame around its
    // clickable content, which takes the chip's other attributes, and its remove button.
    return (
      <span className={classes} style={chipStyle}>
        <button
          type="button"
          title={title}
          className="inline-flex cursor-pointer items-center gap-[inherit] text-inherit"
          onClick={onClick}
          {...rest}
        >
          {content}
        </button>
        {remove}
      </span>
    );
  }
  if (onClick) {
    return (
      <button type="button" title={title} className={classes} style={chipStyle} onClick={onClick} {...rest}>
        {content}
      </button>
    );
  }
  return (
    <span title={title} className={classes} style={chipStyle} {...rest}>
      {content}
      {remove}
    </span>
  );
}
