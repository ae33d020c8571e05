import type { ComponentProps } from "react";
import { cn } from "../cn";

export function Kbd({ className, ...props }: ComponentProps<"kbd">) {
  return (
    <kbd
      data-slot="kbd"
      className={cn(
        "pointer-events-none inline-flex h-5 min-w-5 select-none items-center justify-center rounded-sm border border-border " +
          "bg-background px-1 font-mono text-micro font-normal text-muted-foreground",
        className,
      )}
      {...props}
    />
  );
}

export function KeyCap({ className, ...props }: ComponentProps<"kbd">) {
  return <Kbd className={cn("h-4 min-w-4 px-0.5", className)} {...props} />;
}

// "Ctrl+N" and "Ctrl ↵" are two caps each. A combination whose key is the plus
// sign loses that key: "+" is the separator.
export function comboKeys(combo: string): string[] {
  return combo.split(/[+\s]+/).filter((piece) => piece !== "");
}

export interface KeyComboProps extends Omit<ComponentProps<"span">, "children"> {
  combo: string;
}

export function KeyCombo({ combo, className, ...props }: KeyComboProps) {
  return (
    <span className={cn("inline-flex items-center gap-0.5 align-middle", className)} {...props}>
      {comboKeys(combo).map((key, i) => (
        <KeyCap key={i}>{key}</KeyCap>
      ))}
    </span>
  );
}

// Enter that confirms, not the Enter that ends an input-method composition (WebKit
// reports that one with key code 229 and isComposing already false).
export function isEnterKey(event: { key: string; keyCode?: number; isComposing?: boolean; nativeEvent?: { isComposing?: boolean } }): boolean {
  if (event.key !== "Enter") return false;
  if (event.isComposing || event.nativeEvent?.isComposing) return false;
  return event.keyCode !== 229;
}
