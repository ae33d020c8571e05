// @vitest-environment jsdom
import { expect, test } from "vitest";
import { KeyGate, type HeldKey } from "./earlyKeys";

function gate() {
  const keys = new KeyGate(false);
  const target = new EventTarget() as Window;
  keys.install(target);
  const press = (key: string, init: KeyboardEventInit = {}) => target.dispatchEvent(new KeyboardEvent("keydown", { key, cancelable: true, ...init }));
  const release = (key: string) => target.dispatchEvent(new KeyboardEvent("keyup", { key, cancelable: true }));
  return { keys, press, release };
}

// Held or dropped, a key is taken, modifiers and releases too (WebKitGTK would hand
// them back to a window that may be hidden by then); only held keys come back.
test("held and dropped keys are taken; held ones come back in order once ready", () => {
  const { keys, press, release } = gate();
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
  // Ready, the page takes what it wants itself.
  expect(press("Control")).toBe(true);
  expect(release("Control")).toBe(true);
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
