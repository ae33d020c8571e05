// The pages' view state in the browser view's local storage, which both pages share
// (one origin). Every read and write goes through here and never throws: storage can
// be missing, refused by the browser's settings or full, and a page must still open.
// Values are texts; each reader below says how a missing or unusable value reads.
import { resolvePalette } from "../core/settings";
import type { OrderChoice } from "../core/types";

export const STORAGE_KEYS = Object.freeze({
  theme: "theme",
  palette: "palette",
  density: "density",
  scale: "scale",
  font: "font",
  codeFont: "codeFont",
  lastPack: "lastPack",
  orderBy: "orderBy",
  groupByPack: "groupByPack",
  sidebarWidth: "sidebarWidth",
  collapsedPacks: "collapsedPacks",
  collapsedGroups: "collapsedGroups",
  popupCollapsedPacks: "popupCollapsedPacks",
  popupCollapsedGroups: "popupCollapsedGroups",
  dismissedHotkeyLayoutNotice: "dismissed-hotkey-layout-notice",
});

function store(): Storage | null {
  try {
    // Reading the property itself throws where the browser refuses storage.
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readStored(key: string): string | null {
  try {
    return store()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

// True when the value was stored.
export function writeStored(key: string, value: string): boolean {
  try {
    const s = store();
    if (!s) return false;
    s.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeStored(key: string): void {
  try {
    store()?.removeItem(key);
  } catch {
    // Nothing to do: the value stays as it was.
  }
}

// A JSON array of texts, or null when the key is missing or holds anything else.
export function readStoredList(key: string): string[] | null {
  const raw = readStored(key);
  if (raw === null) return null;
  try {
    const v: unknown = JSON.parse(raw);
    return Array.isArray(v) ? v.filter((e): e is string => typeof e === "string") : null;
  } catch {
    return null;
  }
}

export function writeStoredList(key: string, values: Iterable<string>): boolean {
  return writeStored(key, JSON.stringify([...values]));
}

// --- Manager view options ---

// "title" and "custom" as stored; anything else is "uses".
export function readOrderBy(): OrderChoice {
  const v = readStored(STORAGE_KEYS.orderBy);
  return v === "title" || v === "custom" ? v : "uses";
}

export function writeOrderBy(order: OrderChoice): void {
  writeStored(STORAGE_KEYS.orderBy, order);
}

// Grouped by pack unless "0" is stored.
export function readGroupByPack(): boolean {
  return readStored(STORAGE_KEYS.groupByPack) !== "0";
}

export function writeGroupByPack(grouped: boolean): void {
  writeStored(STORAGE_KEYS.groupByPack, grouped ? "1" : "0");
}

// The stored text; the sidebar clamps it against the current window (`sidebarWidth`).
export function readSidebarWidth(): string | null {
  return readStored(STORAGE_KEYS.sidebarWidth);
}

export function writeSidebarWidth(px: number): void {
  writeStored(STORAGE_KEYS.sidebarWidth, String(Math.round(px)));
}

// The user asked for the default width.
export function clearSidebarWidth(): void {
  removeStored(STORAGE_KEYS.sidebarWidth);
}

// --- The pack a prompt was last saved to ---

export function readLastPack(): string | undefined {
  return readStored(STORAGE_KEYS.lastPack) || undefined;
}

export function writeLastPack(pack: string): void {
  writeStored(STORAGE_KEYS.lastPack, pack);
}

// --- The keyboard-layout notice the user closed ---

export function isLayoutNoticeDismissed(message: string): boolean {
  return readStored(STORAGE_KEYS.dismissedHotkeyLayoutNotice) === message;
}

export function dismissLayoutNotice(message: string): void {
  writeStored(STORAGE_KEYS.dismissedHotkeyLayoutNotice, message);
}

// --- The copy of the appearance settings ---

export interface AppearancePrefs {
  theme: string;
  palette: string;
  density: string;
  scale: string;
  font: string;
  codeFont: string;
}

// The settings as the pages keep them: a mode other than light and system is dark, an
// unknown palette is the default one, and an empty value takes its default.
export function normalizeAppearance(prefs: Partial<Record<keyof AppearancePrefs, string | null>>): AppearancePrefs {
  const theme = prefs.theme === "light" || prefs.theme === "system" ? prefs.theme : "dark";
  return {
    theme,
    palette: resolvePalette(prefs.palette),
    density: prefs.density || "comfortable",
    scale: prefs.scale || "100",
    font: prefs.font || "system",
    codeFont: prefs.codeFont || "cascadia",
  };
}

// Copies the settings into the six keys, normalised; returns what it stored.
export function writeAppearance(prefs: Partial<Record<keyof AppearancePrefs, string | null>>): AppearancePrefs {
  const copy = normalizeAppearance(prefs);
  for (const key of Object.keys(copy) as (keyof AppearancePrefs)[]) writeStored(STORAGE_KEYS[key], copy[key]);
  return copy;
}
