// The appearance both pages share: the palettes and fonts the settings offer, and
// `applyTheme`, which puts the stored appearance on the root element. The pages read
// it from local storage (the manager keeps a copy of the settings there), so they can
// apply it before their first render and without asking the native side.
import { resolvePalette, resolveTheme } from "../core/settings";
import { readStored, STORAGE_KEYS, type AppearancePrefs } from "./storage";

export interface PaletteEntry {
  readonly id: string;
  readonly label: string;
}

export interface FontEntry {
  readonly id: string;
  readonly label: string;
  readonly stack: string;
}

export const PALETTES: readonly PaletteEntry[] = [
  { id: "instrument", label: "Instrument (default)" },
  { id: "indigo", label: "Indigo" },
  { id: "clay", label: "Clay" },
  { id: "graphite", label: "Graphite" },
  { id: "plum", label: "Plum" },
];

// The first entry is the default and the fallback for an id no entry has. The stored
// ids stay as they were; the labels name what is drawn: the desktop's own fonts (what
// fontconfig gives system-ui and serif) or a font that travels with the pages.
export const UI_FONTS: readonly FontEntry[] = [
  { id: "system", label: "System — the desktop's font (default)", stack: "system-ui, sans-serif" },
  { id: "outfit", label: "Outfit", stack: "'Outfit Variable', sans-serif" },
  { id: "inter", label: "Inter", stack: "'Inter Variable', sans-serif" },
  { id: "dm-sans", label: "DM Sans", stack: "'DM Sans Variable', sans-serif" },
  { id: "noto-sans", label: "Noto Sans", stack: "'Noto Sans Variable', sans-serif" },
  { id: "onest", label: "Onest", stack: "'Onest Variable', sans-serif" },
  { id: "red-hat-text", label: "Red Hat Text", stack: "'Red Hat Text Variable', sans-serif" },
  { id: "sora", label: "Sora", stack: "'Sora Variable', sans-serif" },
  { id: "urbanist", label: "Urbanist", stack: "'Urbanist Variable', sans-serif" },
  { id: "work-sans", label: "Work Sans", stack: "'Work Sans Variable', sans-serif" },
  { id: "serif", label: "Serif — the desktop's serif font", stack: "serif" },
  { id: "mono", label: "Monospace — Cascadia Code", stack: "'Cascadia Code Variable', monospace" },
];

export const CODE_FONTS: readonly FontEntry[] = [
  { id: "cascadia", label: "Cascadia (default)", stack: "'Cascadia Code Variable', ui-monospace, monospace" },
  { id: "jetbrains-mono", label: "JetBrains Mono", stack: "'JetBrains Mono Variable', ui-monospace, monospace" },
  { id: "source-code-pro", label: "Source Code Pro", stack: "'Source Code Pro Variable', ui-monospace, monospace" },
];

function stackIn(fonts: readonly FontEntry[], id: string | null | undefined): string {
  const found = fonts.find((f) => f.id === id) ?? fonts[0];
  return found ? found.stack : "";
}

export function fontStack(id?: string | null): string {
  return stackIn(UI_FONTS, id);
}

export function codeFontStack(id?: string | null): string {
  return stackIn(CODE_FONTS, id);
}

// A hand-edited scale outside this range would make the windows unreadable or push
// the popup off the screen; the offered values (90 to 125) sit well inside it.
const MIN_SCALE = 75;
const MAX_SCALE = 150;
const DEFAULT_SCALE = 100;

// The stored text read as a whole number from its start ("110%" is 110), as the
// settings have always been read; nothing readable, or 0, is the default.
export function scaleFromStorage(stored: string | null): number {
  const n = Number.parseInt(stored ?? "", 10);
  if (!Number.isFinite(n) || n === 0) return DEFAULT_SCALE;
  return Math.min(MAX_SCALE, Math.max(MIN_SCALE, n));
}

const DARK_QUERY = "(prefers-color-scheme: dark)";

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(DARK_QUERY).matches;
}

let followingSystem = false;
let systemFallback: Partial<AppearancePrefs> | undefined;

// The listener lives as long as the page; it changes the mode only while the theme
// (stored, or the last fallback) is "system", so an explicit light or dark choice
// ignores the system.
function followSystemDarkMode(fallback?: Partial<AppearancePrefs>): void {
  systemFallback = fallback;
  if (followingSystem || typeof window.matchMedia !== "function") return;
  followingSystem = true;
  window.matchMedia(DARK_QUERY).addEventListener("change", (event) => {
    if (setting("theme", systemFallback) !== "system") return;
    document.documentElement.classList.toggle("dark", event.matches);
  });
}

declare global {
  // eslint-disable-next-line no-var
  var __VELLUMO_APPEARANCE__: unknown;
}

const APPEARANCE_KEYS: readonly (keyof AppearancePrefs)[] = ["theme", "palette", "density", "scale", "font", "codeFont"];

// The settings' appearance the native side writes into a window before its scripts
// run (the manager's): what a page whose storage holds no copy of the settings yet
// (its first opening) draws its first frame in, where it would otherwise be dark until
// it has read the settings itself.
export function startingAppearance(value: unknown = globalThis.__VELLUMO_APPEARANCE__): Partial<AppearancePrefs> | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const given = value as Record<string, unknown>;
  const out: Partial<AppearancePrefs> = {};
  for (const key of APPEARANCE_KEYS) {
    const v = given[key];
    if (typeof v === "string") out[key] = v;
  }
  return out;
}

// An appearance setting: local storage's copy, else the settings the page read from
// the native side itself (`fallback`). Until the manager first copies the settings in,
// storage holds none, and a page going by storage alone would show dark where the
// settings say "system".
function setting(key: keyof AppearancePrefs, fallback?: Partial<AppearancePrefs>): string | null {
  return readStored(STORAGE_KEYS[key]) ?? fallback?.[key] ?? null;
}

// Sets the root element from local storage (or `fallback` where storage holds
// nothing; by default the settings the native side gave the window): the class
// `dark`, `data-theme`, the root font size (16 px × scale ÷ 100) and the two font
// stacks. The same storage always gives the same root.
export function applyTheme(fallback: Partial<AppearancePrefs> | undefined = startingAppearance()): void {
  const root = document.documentElement;
  root.classList.toggle("dark", resolveTheme(setting("theme", fallback), systemPrefersDark()) === "dark");
  root.setAttribute("data-theme", resolvePalette(setting("palette", fallback)));
  followSystemDarkMode(fallback);
  root.style.fontSize = `${(16 * scaleFromStorage(setting("scale", fallback))) / 100}px`;
  root.style.setProperty("--app-font", fontStack(setting("font", fallback) || "system"));
  root.style.setProperty("--app-mono", codeFontStack(setting("codeFont", fallback) || "cascadia"));
}

// The popup's row density: titles only while this holds.
export function isCompact(fallback?: Partial<AppearancePrefs>): boolean {
  return setting("density", fallback) === "compact";
}
