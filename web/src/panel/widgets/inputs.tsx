import type { ComponentProps } from "react";
import { cva, type VariantProps } from "class-variance-authority";
import { ChevronDown, X } from "lucide-react";
import { cn } from "../cn";

export const inputVariants = cva(
  "rounded-md bg-secondary text-ui text-foreground outline-none placeholder:text-muted-foreground focus-ring " +
    "disabled:cursor-not-allowed disabled:opacity-50",
  {
    variants: { size: { sm: "px-2.5 py-1.5", md: "px-3 py-1.5" } },
    defaultVariants: { size: "md" },
  },
);

export interface SelectProps extends Omit<ComponentProps<"select">, "size">, VariantProps<typeof inputVariants> {}

// A native drop-down list in the input look; the native arrow gives way to a chevron.
export function Select({ size, className, children, ...props }: SelectProps) {
  return (
    <div className="relative flex w-full items-center">
      <select
        className={cn(inputVariants({ size }), "w-full cursor-pointer appearance-none pr-7", className)}
        {...props}
      >
        {children}
      </select>
      <ChevronDown
        aria-hidden
        className="pointer-events-none absolute right-2 top-1/2 size-3.5 -translate-y-1/2 text-muted-foreground"
      />
    </div>
  );
}

export interface ClearButtonProps extends Omit<ComponentProps<"button">, "title"> {
  label: string;
  title?: string | undefined;
}

export function ClearButton({ label, title, className, ...props }: ClearButtonProps) {
  return (
    <button
      type="button"
      aria-label={label}
      title={title}
      className={cn(
        "inline-flex shrink-0 cursor-pointer items-center rounded-sm p-0.5 text-muted-foreground hover:bg-hover hover:text-foreground",
        className,
      )}
      {...props}
    >
      <X className="size-4" aria-hidden />
    </button>
  );
}

// An input is as wide as its own width says, never as its placeholder: put this beside
// it in a one-cell grid (both in column 1, row 1), with the input's font, horizontal
// padding and border, and the cell grows to the whole placeholder.
export function PlaceholderRoom({ text, className }: { text: string; className?: string }) {
  return (
    <span aria-hidden className={cn("invisible col-start-1 row-start-1 h-0 overflow-hidden whitespace-pre border-x", className)}>
      {text}
    </span>
  );
}
