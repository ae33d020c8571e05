// The hotkey recorder's reading of one key press while it records. The key and the
// modifiers are what the window system delivered to the page; the native side parses
// the resulting string again when it is applied.
import { fmtHotkey, hotkeyFromEvent, hotkeyKeyName } from "../../core/hotkey";

export const DEFAULT_HOTKEY = "ctrl+alt+v";

export const BARE_KEY_ERROR = "Add a modifier (Ctrl/Alt/Shift) — bare keys would fire while typing";

export const SHIFT_ALONE_ERROR = "Add Ctrl, Alt or Super — Shift alone would take a typed character from every program";

export function unusableKeyError(key: string): string {
  return `"${key}" can't be part of a hotkey — use a letter, digit, F-key, arrow or punctuation key`;
}

export interface RecorderKey {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  isComposing?: boolean;
  // Super held, as the recorder saw its own key go down and not yet up: WebKitGTK under
  // X11 delivers Super as a key of its own and leaves metaKey false on the keys after it.
  superHeld?: boolean;
}

export type RecorderStep =
  | { kind: "ignore" }
  | { kind: "cancel" }
  | { kind: "preview"; preview: string }
  | { kind: "recorded"; hotkey: string }
  | { kind: "refused"; preview: string; error: string };

// The super modifier arrives under several names, depending on the keymap.
const SUPER_KEYS = new Set(["Meta", "OS", "Super", "Hyper"]);
const MODIFIER_KEYS = new Set(["Control", "Shift", "Alt", ...SUPER_KEYS]);

export function isSuperKey(key: string): boolean {
  return SUPER_KEYS.has(key);
}

// Keys that type a character when Shift is held: Shift with one of them, grabbed for the
// whole desktop, would take that capital letter, sign or blank from every program.
function typesWithShift(name: string): boolean {
  return name === "space" || name.length === 1;
}

function heldModifiers(e: RecorderKey): string {
  const held: string[] = [];
  if (e.ctrlKey) held.push("Ctrl");
  if (e.altKey) held.push("Alt");
  if (e.shiftKey) held.push("Shift");
  if (e.metaKey) held.push("Super");
  return held.length === 0 ? "" : `${held.join("+")}+…`;
}

// The key value of a press that an input method takes.
const COMPOSING_KEY = "Process";

export function recordKey(press: RecorderKey): RecorderStep {
  if (!press.key || press.key === COMPOSING_KEY || press.isComposing || press.key === "Tab") {
    return { kind: "ignore" };
  }
  if (press.key === "Escape") return { kind: "cancel" };
  const e = { ...press, metaKey: press.metaKey || press.superHeld === true };
  if (MODIFIER_KEYS.has(e.key)) {
    // A modifier's own event already counts it as held (or, on release, as not).
    const withSelf = {
      ...e,
      ctrlKey: e.ctrlKey || e.key === "Control",
      altKey: e.altKey || e.key === "Alt",
      shiftKey: e.shiftKey || e.key === "Shift",
      metaKey: e.metaKey || SUPER_KEYS.has(e.key),
    };
    return { kind: "preview", preview: heldModifiers(withSelf) };
  }
  const hotkey = hotkeyFromEvent(e);
  const name = hotkeyKeyName(e.key);
  if (hotkey && name) {
    const shiftAlone = e.shiftKey && !e.ctrlKey && !e.altKey && !e.metaKey;
    if (shiftAlone && typesWithShift(name)) return { kind: "refused", preview: fmtHotkey(hotkey), error: SHIFT_ALONE_ERROR };
    return { kind: "recorded", hotkey };
  }
  if (name) return { kind: "refused", preview: fmtHotkey(name), error: BARE_KEY_ERROR };
  return { kind: "refused", preview: "", error: unusableKeyError(e.key) };
}
