// Hotkey strings: lower-case pieces joined by "+", the held modifiers in the order
// ctrl, alt, shift, super, then exactly one key. The native side parses the same form.
import { upperFirst } from "./text";

const NAMED_KEYS: readonly string[] = [
  "enter",
  "backspace",
  "delete",
  "insert",
  "home",
  "end",
  "pageup",
  "pagedown",
  "arrowup",
  "arrowdown",
  "arrowleft",
  "arrowright",
];
const PUNCTUATION = ",.;/-='`[]\\";
const LETTER_OR_DIGIT = /^[a-z0-9]$/;
const FUNCTION_KEY = /^f(?:[1-9]|1[0-2])$/;
// Key values are read as ASCII: a letter outside A to Z has no key name, even one whose
// lower case is an ASCII letter (the Kelvin sign).
const ASCII = /^[\x20-\x7e]+$/;

export function hotkeyKeyName(key: string | null | undefined): string | null {
  if (!key) return null;
  if (key === " ") return "space";
  if (!ASCII.test(key)) return null;
  const k = key.toLowerCase();
  if (LETTER_OR_DIGIT.test(k) || FUNCTION_KEY.test(k) || NAMED_KEYS.includes(k)) return k;
  if (k.length === 1 && PUNCTUATION.includes(k)) return k;
  return null;
}

export interface HotkeyEventLike {
  key?: string | null;
  ctrlKey?: boolean;
  altKey?: boolean;
  shiftKey?: boolean;
  metaKey?: boolean;
}

export function hotkeyFromEvent(e: HotkeyEventLike): string | null {
  const mods: string[] = [];
  if (e.ctrlKey) mods.push("ctrl");
  if (e.altKey) mods.push("alt");
  if (e.shiftKey) mods.push("shift");
  if (e.metaKey) mods.push("super");
  const name = hotkeyKeyName(e.key);
  if (mods.length === 0 || name === null) return null;
  return [...mods, name].join("+");
}

export function fmtHotkey(hotkey: string | null | undefined): string {
  return (hotkey ?? "")
    .split("+")
    .map((piece) => upperFirst(piece))
    .join("+");
}
