import { describe, expect, test } from "vitest";
import { fmtHotkey, hotkeyFromEvent, hotkeyKeyName, type HotkeyEventLike } from "./hotkey";

describe("hotkeyFromEvent", () => {
  test.each<[HotkeyEventLike, string | null]>([
    [{ key: "v", ctrlKey: true, altKey: true }, "ctrl+alt+v"],
    [{ key: "F5", shiftKey: true, altKey: true, ctrlKey: true }, "ctrl+alt+shift+f5"],
    [{ key: " ", ctrlKey: true, metaKey: true }, "ctrl+super+space"],
    [{ key: "A", ctrlKey: true, shiftKey: true }, "ctrl+shift+a"],
    [{ key: "ArrowUp", metaKey: true }, "super+arrowup"],
    [{ key: "a" }, null],
    [{ key: "Escape", ctrlKey: true }, null],
    [{ key: "Tab", ctrlKey: true }, null],
    [{ key: "F13", ctrlKey: true }, null],
    [{ key: "Control", ctrlKey: true }, null],
    [{ key: "!", ctrlKey: true, shiftKey: true }, null],
    [{ key: "@", ctrlKey: true, altKey: true }, null],
    [{ key: "/", ctrlKey: true }, "ctrl+/"],
  ])("%j", (event, hotkey) => {
    expect(hotkeyFromEvent(event)).toBe(hotkey);
  });
});

test.each([
  [undefined, null],
  ["", null],
  [" ", "space"],
  ["Space", null],
  ["PAGEDOWN", "pagedown"],
  ["f10", "f10"],
  ["F01", null],
  ["F12", "f12"],
  ["é", null],
  ["\u212a", null],
  ["+", null],
  ["\\", "\\"],
  ["`", "`"],
  ["a", "a"],
  ["7", "7"],
])("hotkeyKeyName(%j) = %j", (key, name) => {
  expect(hotkeyKeyName(key)).toBe(name);
});

test.each([
  ["ctrl+alt+v", "Ctrl+Alt+V"],
  ["super+arrowup", "Super+Arrowup"],
  ["ctrl+;", "Ctrl+;"],
  [undefined, ""],
  ["ctrl++", "Ctrl++"],
])("fmtHotkey(%j) = %j", (hotkey, shown) => {
  expect(fmtHotkey(hotkey)).toBe(shown);
});
