// Tags and colours: the one form a tag takes, the order the library's tags are
// offered in, the colour of a tag chip and the six colours a pack can carry.
import type { Snippet } from "./types";

export function normalizeTag(text?: string | null): string {
  return (text ?? "").toLowerCase().replace(/[^a-z0-9_-]/g, "");
}

export function tagsByCount(prompts: readonly Snippet[]): string[] {
  // A Map keeps first occurrence order, and the sort is stable, so equal counts stay
  // in that order.
  const counts = new Map<string, number>();
  for (const p of prompts) for (const t of p.tags ?? []) counts.set(t, (counts.get(t) ?? 0) + 1);
  return [...counts].sort((a, b) => b[1] - a[1]).map(([t]) => t);
}

// The order matters: other tags pick from these colours by position.
export const TAG_COLORS: Readonly<Record<string, string>> = Object.freeze({
  debug: "#e57a76",
  review: "#b07ce8",
  plan: "#5fb2e8",
  refactor: "#6fd0a0",
  test: "#e8b45f",
  guardrails: "#ea8c4b",
  meta: "#7fc6c9",
  general: "#8fa3c8",
});

const TAG_PALETTE: readonly string[] = Object.values(TAG_COLORS);

export function tagColor(tag?: string | null): string {
  const lower = (tag ?? "").toLowerCase();
  if (Object.hasOwn(TAG_COLORS, lower)) return TAG_COLORS[lower]!;
  // h × 31 + the code point's first UTF-16 unit, modulo 2^32.
  let h = 0;
  for (const ch of lower) h = (Math.imul(h, 31) + ch.charCodeAt(0)) >>> 0;
  return TAG_PALETTE[h % TAG_PALETTE.length]!;
}

export interface PackColor {
  readonly id: string;
  readonly label: string;
  readonly token: string;
  readonly cssVar: string;
}

export const PACK_COLORS: readonly PackColor[] = Object.freeze(
  [
    { id: "red", label: "Red", token: "danger", cssVar: "--destructive" },
    { id: "orange", label: "Orange", token: "warn", cssVar: "--warn" },
    { id: "amber", label: "Amber", token: "param-field", cssVar: "--param-field" },
    { id: "green", label: "Green", token: "success", cssVar: "--success" },
    { id: "blue", label: "Blue", token: "param-builtin", cssVar: "--param-builtin" },
    { id: "purple", label: "Purple", token: "param-config", cssVar: "--param-config" },
  ].map((c) => Object.freeze(c)),
);

export function packColor(id?: string | null): PackColor | null {
  return (id && PACK_COLORS.find((c) => c.id === id)) || null;
}
