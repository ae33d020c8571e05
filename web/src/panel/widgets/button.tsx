import { Button as BaseButton } from "@base-ui/react/button";
import { cva, type VariantProps } from "class-variance-authority";
import { cn } from "../cn";

export const buttonVariants = cva(
  "inline-flex shrink-0 select-none items-center justify-center whitespace-nowrap rounded-md border border-transparent " +
    "text-ui font-medium outline-none transition-all " +
    "focus-visible:border-ring focus-visible:ring-2 focus-visible:ring-ring " +
    // Pressing nudges the button down, except a menu opener, whose menu would jump.
    "[&:not([aria-haspopup])]:active:translate-y-px " +
    "disabled:pointer-events-none disabled:opacity-50 " +
    "[&_svg]:pointer-events-none [&_svg]:shrink-0 [&_svg:not([class*='size-'])]:size-4",
  {
    variants: {
      variant: {
        default: "bg-primary text-primary-foreground hover:bg-primary/90",
        outline:
          "border-border hover:bg-input/50 hover:text-foreground dark:bg-input/30 " +
          "aria-expanded:bg-muted aria-expanded:text-foreground",
        secondary:
          "bg-secondary text-secondary-foreground hover:bg-[color-mix(in_srgb,var(--secondary),var(--foreground)_5%)] " +
          "aria-expanded:bg-secondary aria-expanded:text-secondary-foreground",
        ghost: "hover:bg-hover hover:text-foreground aria-expanded:bg-muted aria-expanded:text-foreground",
        destructive:
          "bg-destructive/10 text-destructive hover:bg-destructive/20 " +
          "focus-visible:border-destructive/40 focus-visible:ring-destructive/20 " +
          "dark:bg-destructive/20 dark:hover:bg-destructive/30 dark:focus-visible:ring-destructive/40",
        link: "text-primary underline-offset-4 hover:underline",
      },
      size: {
        default: "h-7 gap-1 px-2 text-ui [&_svg:not([class*='size-'])]:size-3.5",
        xs: "h-5 gap-1 rounded-sm px-2 text-micro [&_svg:not([class*='size-'])]:size-2.5",
        sm: "h-6 gap-1 px-2 text-ui [&_svg:not([class*='size-'])]:size-3",
        compact: "h-8 gap-1 px-2.5 text-ui [&_svg:not([class*='size-'])]:size-3",
        lg: "h-8 gap-1 px-2.5 text-ui [&_svg:not([class*='size-'])]:size-4",
        xl: "h-9 gap-1.5 px-3 text-ui font-semibold [&_svg:not([class*='size-'])]:size-4",
        icon: "size-7 [&_svg:not([class*='size-'])]:size-3.5",
        "icon-xs": "size-5 rounded-sm [&_svg:not([class*='size-'])]:size-2.5",
        "icon-sm": "size-6 [&_svg:not([class*='size-'])]:size-3",
        "icon-lg": "size-8 [&_svg:not([class*='size-'])]:size-4",
      },
    },
    defaultVariants: { variant: "default", size: "default" },
  },
);

export type ButtonProps = Omit<BaseButton.Props, "className"> &
  VariantProps<typeof buttonVariants> & { className?: string | undefined };

export function Button({ variant, size, className, ...props }: ButtonProps) {
  return <BaseButton data-slot="button" className={cn(buttonVariants({ variant, size }), className)} {...props} />;
}
