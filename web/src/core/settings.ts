// Small helpers around the settings and their display.
import { numberFormat } from "./locale";
import { trim } from "./text";
import type { SaveError } from "./types";

export type Mode = "light" | "dark";
export type PaletteId = "instrument" | "indigo" | "clay" | "graphite" | "plum";

export function resolveTheme(mode: string | null | undefined, systemDark: boolean): Mode {
  if (mode === "light") return "light";
  if (mode === "system") return systemDark ? "dark" : "light";
  return "dark";
}

const PALETTE_IDS: readonly string[] = ["indigo", "clay", "graphite", "plum"];

export function resolvePalette(palette: string | null | undefined): PaletteId {
  return typeof palette === "string" && PALETTE_IDS.includes(palette) ? (palette as PaletteId) : "instrument";
}

export interface SidebarBounds {
  width: number | null;
  min: number;
  max: number;
}

// In root font sizes: the sidebar is at least 13 wide and at most 32, and leaves the
// editor at least 18.
const SIDEBAR_MIN_REM = 13;
const SIDEBAR_MAX_REM = 32;
const EDITOR_MIN_REM = 18;
const DEFAULT_ROOT_PX = 16;

function storedNumber(stored: unknown): number {
  if (typeof stored === "number") return stored;
  if (typeof stored !== "string" || trim(stored) === "") return Number.NaN;
  return Number(trim(stored));
}

export function sidebarWidth(stored: string | number | null | undefined, windowWidth: number, rootPx: number): SidebarBounds {
  const r = Number.isFinite(rootPx) && rootPx > 0 ? rootPx : DEFAULT_ROOT_PX;
  const min = SIDEBAR_MIN_REM * r;
  // A window width that is not a number sets no limit of its own.
  const byWindow = Number.isFinite(windowWidth) ? windowWidth - EDITOR_MIN_REM * r : Infinity;
  const max = Math.max(min, Math.min(SIDEBAR_MAX_REM * r, byWindow));
  const n = storedNumber(stored);
  return {
    width: Number.isFinite(n) ? Math.round(Math.min(max, Math.max(min, n))) : null,
    min: Math.round(min),
    max: Math.round(max),
  };
}

export function plural(count: number, noun: string, pluralForm?: string | null, locale?: string): string {
  return `${numberFormat(locale).format(count)} ${count === 1 ? noun : (pluralForm ?? `${noun}s`)}`;
}

// Tells the structured refusal of a library save from a plain error text.
export function isSaveError(value: unknown): value is SaveError {
  return typeof value === "object" && value !== null && "kind" in value;
}
