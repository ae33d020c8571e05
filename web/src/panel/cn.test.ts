import { describe, expect, test } from "vitest";
import { cn } from "./cn";

describe("cn", () => {
  test.each([
    // The page's own sizes are font sizes: they conflict with the sheet's and each other.
    [["px-2 text-ui", "text-xs"], "px-2 text-xs"],
    [["text-micro", "text-ui"], "text-ui"],
    [["text-ui", "text-micro"], "text-micro"],
    [["text-sm", "text-micro"], "text-micro"],
    // ...but not with colours, which share the `text-` prefix.
    [["text-ui text-muted-foreground", "text-foreground"], "text-ui text-foreground"],
    [["text-micro", "text-destructive"], "text-micro text-destructive"],
    // A size sets the line height, so a later size drops an earlier leading; not the reverse.
    [["leading-none", "text-micro"], "text-micro"],
    [["text-micro leading-none"], "text-micro leading-none"],
    // Variants keep their own conflicts apart.
    [["hover:bg-hover bg-secondary", "bg-primary"], "hover:bg-hover bg-primary"],
    [["dark:bg-input/30", "dark:bg-muted"], "dark:bg-muted"],
    [["rounded-md", "rounded-sm"], "rounded-sm"],
    // Flattening: lists, objects, and empty or false values.
    [["a", ["b", ["c"]], { d: true, e: false }, "", false, null, undefined], "a b c d"],
    [["  x   y  "], "x y"],
  ])("%j gives %j", (args, expected) => {
    expect(cn(...args)).toBe(expected);
  });
});
