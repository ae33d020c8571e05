// @vitest-environment jsdom
import { expect, test, vi } from "vitest";
import { KEY_TAKEN_EVERY_MS, KeyGate, MARK_FIRST, type HeldKey } from "./earlyKeys";

// The key of the shell's mark number `n`, as WebKitGTK names it.
const markKey = (n: number) => ({ key: String.fromCharCode(MARK_FIRST + n), code: "Unidentified" });

function gate() {
  const keys = new KeyGate(false);
  const target = new EventTarget() as Window;
  const marks: string[] = [];
  const numbers: number[] = [];
  keys.install(target, (mark) => {
    marks.push(keys.phase);
    numbers.push(mark);
  });
  const press = (key: string, init: KeyboardEventInit = {}) => target.dispatchEvent(new KeyboardEvent("keydown", { key, cancelable: true, ...init }));
  const release = (key: string) => target.dispatchEvent(new KeyboardEvent("keyup", { key, cancelable: true }));
  return { keys, target, press, release, marks, numbers };
}

// Held or dropped, a key is taken, modifiers and releases too (WebKitGTK would hand
// them back to a window that may be hidden by then); only held keys come back.
test("held and dropped keys are taken; held ones come back in order once ready", () => {
  const { keys, target, press, release } = gate();
  const replayed: HeldKey[] = [];
  keys.setReplay((held) => replayed.push(...held));
  expect(press("h")).toBe(false);
  expect(press("Control")).toBe(false);
  expect(release("Control")).toBe(false);
  keys.on({ kind: "shown" });
  press("n", { ctrlKey: true });
  expect(press("Shift")).toBe(false);
  press("o");
  keys.on({ kind: "focus" });
  expect(replayed).toEqual([]);
  keys.on({ kind: "reloaded", summon: keys.summon });
  expect(replayed.map((k) => `${k.ctrl ? "Ctrl+" : ""}${k.key}`)).toEqual(["Ctrl+n", "o"]);
  // Ready, the page takes what it wants itself; a modifier, which it never acts on, is
  // marked taken still (WebKitGTK would hand it back to a window hidden meanwhile), yet
  // reaches it.
  const seen: string[] = [];
  target.addEventListener("keydown", (e) => seen.push((e as KeyboardEvent).key));
  expect(press("a")).toBe(true);
  expect(press("Control")).toBe(false);
  expect(release("Control")).toBe(false);
  expect(seen).toEqual(["a", "Control"]);
});

// Keys let go before the page registered its replay wait for it.
test("keys let go before the replay is registered wait for it", () => {
  const { keys, press } = gate();
  keys.on({ kind: "shown" });
  press("a");
  keys.on({ kind: "reloaded", summon: keys.summon });
  const replayed: string[] = [];
  keys.setReplay((held) => replayed.push(...held.map((k) => k.key)));
  expect(replayed).toEqual(["a"]);
});

// The shell's mark reaches the page behind the keys typed before the hotkey: it is
// taken in every phase, heard at once where keys are not held, and never replayed as
// a key.
test("the shell's key mark is taken in every phase and never replayed as a key", () => {
  const { keys, press, marks } = gate();
  const replayed: string[] = [];
  keys.setReplay((held) => replayed.push(...held.map((k) => k.key)));
  let sent = 0;
  const mark = () => {
    const m = markKey(++sent);
    return press(m.key, { code: m.code });
  };
  expect(mark()).toBe(false);
  keys.on({ kind: "shown" });
  expect(mark()).toBe(false);
  keys.on({ kind: "reloaded", summon: keys.summon });
  expect(mark()).toBe(false);
  press("Escape");
  keys.on({ kind: "leave" });
  expect(mark()).toBe(false);
  // The one during the reload waited for it.
  expect(marks).toEqual(["hidden", "ready", "ready", "leaving"]);
  // Shift+Tab as WebKitGTK names it is a key, not the mark.
  keys.on({ kind: "shown" });
  press("Unidentified", { code: "Tab", keyCode: 9 });
  keys.on({ kind: "reloaded", summon: keys.summon });
  expect(replayed).toEqual(["Tab"]);
  expect(marks).toHaveLength(4);
});

// Behind keys held for a reload, the mark waits for them: an Escape among them asks to
// go away before the shell hears the mark; dropped with them, it is heard at once.
test("a mark behind held keys is reported after their replay, or when they are dropped", () => {
  const { keys, press, marks, numbers } = gate();
  const order: string[] = [];
  keys.setReplay((held) => order.push(...held.map((k) => k.key)));
  let sent = 0;
  const mark = () => {
    const m = markKey(++sent);
    return press(m.key, { code: m.code });
  };
  keys.on({ kind: "shown" });
  press("a");
  press("Escape");
  mark();
  press("b");
  expect(marks).toEqual([]);
  const before = order.length;
  keys.on({ kind: "reloaded", summon: keys.summon });
  expect(order.slice(before)).toEqual(["a", "Escape", "b"]);
  expect(marks).toHaveLength(1);
  keys.on({ kind: "shown" });
  mark();
  mark();
  keys.on({ kind: "hidden" });
  expect(marks).toHaveLength(3);
  expect(numbers).toEqual([1, 2, 3]);
});

// Each answer names the mark the key carries, not a count of the marks taken: a mark lost
// on its way (sent before the page listened) or a key that WebKitGTK names as the old
// mark was named (an emoji typed through a key it has no name for) puts no later answer
// out of step, and that key is a key like any other.
test("each mark is answered with its own number, whatever was lost or typed before it", () => {
  const { keys, press, numbers } = gate();
  const typed: string[] = [];
  keys.setReplay((held) => typed.push(...held.map((k) => k.key)));
  const mark = (n: number) => press(markKey(n).key, { code: markKey(n).code });
  keys.on({ kind: "shown" });
  keys.on({ kind: "reloaded", summon: keys.summon });
  // Mark 1 never came.
  mark(2);
  press("Unidentified", { code: "Unidentified" });
  mark(3);
  mark(0x18ff);
  expect(numbers).toEqual([2, 3, 0x18ff]);
  // Private use characters outside the marks', or with a place on the keyboard, are keys.
  keys.on({ kind: "shown" });
  press(String.fromCharCode(MARK_FIRST), { code: "Unidentified" });
  press(markKey(4).key, { code: "KeyA" });
  keys.on({ kind: "reloaded", summon: keys.summon });
  expect(typed).toEqual([String.fromCharCode(MARK_FIRST), markKey(4).key]);
  expect(numbers).toHaveLength(3);
});

// The shell's press waits for its mark while the page is still taking the keys ahead of
// it: every key that reaches the page says so, held, dropped or passed, a few times a
// second at most, and the page's own replays do not.
test("keys reaching the page tell the shell they were taken, a few times a second at most", () => {
  vi.useFakeTimers();
  try {
    const keys = new KeyGate(false);
    const target = new EventTarget() as Window;
    let taken = 0;
    keys.install(target, () => {}, () => (taken += 1));
    const press = (key: string) => target.dispatchEvent(new KeyboardEvent("keydown", { key, cancelable: true }));
    keys.setReplay((held) => held.forEach((k) => press(k.key)));
    press("a");
    expect(taken).toBe(1);
    press("b");
    expect(taken).toBe(1);
    vi.advanceTimersByTime(KEY_TAKEN_EVERY_MS);
    keys.on({ kind: "shown" });
    press("c");
    expect(taken).toBe(2);
    vi.advanceTimersByTime(KEY_TAKEN_EVERY_MS);
    keys.on({ kind: "reloaded", summon: keys.summon });
    expect(taken).toBe(2);
    press("Escape");
    keys.on({ kind: "leave" });
    vi.advanceTimersByTime(KEY_TAKEN_EVERY_MS);
    press("d");
    expect(taken).toBe(4);
  } finally {
    vi.useRealTimers();
  }
});

// After the page asked to go away, what reaches it was typed for the window that gets the
// focus back: each key it drops goes to the shell by its place, down and up, modifiers
// too, and neither a mark, a key it holds or passes, nor its own replay does.
test("keys dropped after the page asked to go away are handed to the shell in order, by place", () => {
  const keys = new KeyGate(false);
  const target = new EventTarget() as Window;
  const handed: string[] = [];
  keys.install(target, () => {}, () => {}, (k) => handed.push(`${k.code} ${k.down ? "down" : "up"}`));
  const send = (type: string, key: string, code: string) => target.dispatchEvent(new KeyboardEvent(type, { key, code, cancelable: true }));
  keys.on({ kind: "shown" });
  send("keydown", "a", "KeyA");
  keys.on({ kind: "reloaded", summon: keys.summon });
  send("keydown", "b", "KeyB");
  keys.on({ kind: "leave" });
  send("keyup", "b", "KeyB");
  send("keydown", "Shift", "ShiftLeft");
  send("keydown", "H", "KeyH");
  send("keydown", markKey(1).key, markKey(1).code);
  send("keyup", "H", "KeyH");
  send("keyup", "Shift", "ShiftLeft");
  keys.on({ kind: "hidden" });
  send("keydown", "i", "KeyI");
  expect(handed).toEqual(["KeyB up", "ShiftLeft down", "KeyH down", "KeyH up", "ShiftLeft up", "KeyI down"]);
});

// Held for a summon's reload, an Escape among the keys makes the page go away when it is
// replayed: what was typed after it, a Shift pressed for the next letter included, is
// handed to the shell like a key dropped at once, ahead of the keys typed later.
test("held keys the page drops once a replayed one made it go away are handed to the shell", () => {
  const keys = new KeyGate(false);
  const target = new EventTarget() as Window;
  const handed: string[] = [];
  keys.install(target, () => {}, () => {}, (k) => handed.push(`${k.code} ${k.down ? "down" : "up"}`));
  const send = (type: string, key: string, code: string, init: KeyboardEventInit = {}) =>
    target.dispatchEvent(new KeyboardEvent(type, { key, code, cancelable: true, ...init }));
  keys.setReplay((held) => {
    for (const k of held) {
      target.dispatchEvent(new KeyboardEvent("keydown", { key: k.key, cancelable: true }));
      if (k.key === "Escape") keys.on({ kind: "leave" });
    }
  });
  keys.on({ kind: "shown" });
  send("keydown", "a", "KeyA");
  send("keydown", "Escape", "Escape");
  send("keyup", "Escape", "Escape");
  send("keydown", "Shift", "ShiftLeft");
  send("keydown", "H", "KeyH", { shiftKey: true });
  send("keyup", "Shift", "ShiftLeft");
  keys.on({ kind: "reloaded", summon: keys.summon });
  send("keyup", "H", "KeyH");
  expect(handed).toEqual(["Escape up", "ShiftLeft down", "KeyH down", "ShiftLeft up", "KeyH up"]);

  // Held keys dropped with the popup hidden before its reload go back the same way.
  handed.length = 0;
  keys.on({ kind: "shown" });
  send("keydown", "x", "KeyX");
  keys.on({ kind: "hidden" });
  expect(handed).toEqual(["KeyX down"]);

  // The reload answered before the next letter came: the Escape alone is replayed, and
  // what was typed after it while it was held goes back ahead of the keys dropped after.
  handed.length = 0;
  keys.on({ kind: "shown" });
  send("keydown", "Escape", "Escape");
  send("keyup", "Escape", "Escape");
  send("keydown", "Shift", "ShiftLeft");
  keys.on({ kind: "reloaded", summon: keys.summon });
  send("keydown", "H", "KeyH", { shiftKey: true });
  send("keyup", "H", "KeyH");
  expect(handed).toEqual(["Escape up", "ShiftLeft down", "KeyH down", "KeyH up"]);
});
