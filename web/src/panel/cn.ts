// Joins class lists and keeps, of several classes that set the same property
// under the same variants, only the last: a caller's `className` beats the widget's.
import { clsx, type ClassValue } from "clsx";
import { extendTailwindMerge } from "tailwind-merge";

// The style sheet's own sizes `text-ui` and `text-micro` are font sizes. Without
// this the merger reads them as text colours, so `text-ui text-xs` would keep both.
const merge = extendTailwindMerge({
  extend: { theme: { text: ["ui", "micro"] } },
});

export type { ClassValue };

export function cn(...inputs: ClassValue[]): string {
  return merge(clsx(inputs));
}
