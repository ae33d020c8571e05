import { expect, test } from "vitest";
import { recordKey, SHIFT_ALONE_ERROR, type RecorderKey } from "./recorder";

const none = { ctrlKey: false, altKey: false, shiftKey: false, metaKey: false };
const press = (key: string, mods: Partial<RecorderKey> = {}): RecorderKey => ({ key, ...none, ...mods });

test.each([
  [press("Tab"), { kind: "ignore" }],
  [press("a", { isComposing: true }), { kind: "ignore" }],
  [press(""), { kind: "ignore" }],
  [press("Escape", { ctrlKey: true }), { kind: "cancel" }],
  // a modifier alone shows what is held, in the order Ctrl, Alt, Shift, Super
  [press("Control"), { kind: "preview", preview: "Ctrl+…" }],
  [press("Shift", { ctrlKey: true, metaKey: true }), { kind: "preview", preview: "Ctrl+Shift+Super+…" }],
  [press("Meta", { altKey: true }), { kind: "preview", preview: "Alt+Super+…" }],
  [press("v", { ctrlKey: true }), { kind: "recorded", hotkey: "ctrl+v" }],
  [press("K", { ctrlKey: true, shiftKey: true, altKey: true }), { kind: "recorded", hotkey: "ctrl+alt+shift+k" }],
  [press("F5", { metaKey: true }), { kind: "recorded", hotkey: "super+f5" }],
  // Super seen going down and not up, with metaKey false on the next key (WebKitGTK, X11)
  [press("v", { superHeld: true }), { kind: "recorded", hotkey: "super+v" }],
  [press("v", { ctrlKey: true, superHeld: true }), { kind: "recorded", hotkey: "ctrl+super+v" }],
  [press("Alt", { superHeld: true }), { kind: "preview", preview: "Alt+Super+…" }],
  // Shift alone with a key that types is refused; with a key that does not, recorded
  [press("A", { shiftKey: true }), { kind: "refused", preview: "Shift+A", error: SHIFT_ALONE_ERROR }],
  [press(" ", { shiftKey: true }), { kind: "refused", preview: "Shift+Space", error: SHIFT_ALONE_ERROR }],
  [press("/", { shiftKey: true }), { kind: "refused", preview: "Shift+/", error: SHIFT_ALONE_ERROR }],
  [press("F5", { shiftKey: true }), { kind: "recorded", hotkey: "shift+f5" }],
  [press("ArrowUp", { shiftKey: true }), { kind: "recorded", hotkey: "shift+arrowup" }],
  [press("A", { shiftKey: true, superHeld: true }), { kind: "recorded", hotkey: "shift+super+a" }],
  // a usable key without a modifier
  [press("v"), { kind: "refused", preview: "V", error: "Add a modifier (Ctrl/Alt/Shift) — bare keys would fire while typing" }],
  // Shift+1 typing "!" on the layout: "!" is what the page was given
  [
    press("!", { ctrlKey: true, shiftKey: true }),
    { kind: "refused", preview: "", error: '"!" can\'t be part of a hotkey — use a letter, digit, F-key, arrow or punctuation key' },
  ],
  [
    press("CapsLock"),
    { kind: "refused", preview: "", error: '"CapsLock" can\'t be part of a hotkey — use a letter, digit, F-key, arrow or punctuation key' },
  ],
])("%j", (key, step) => {
  expect(recordKey(key)).toEqual(step);
});
