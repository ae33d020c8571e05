// @vitest-environment jsdom
import { expect, test } from "vitest";
import { KeyHold } from "./earlyKeys";

// A summon's reload lets go of the keys held for its own summon; once the popup went
// away again (a later hold), they stay held for the next summon.
test.each([
  { after: "nothing", holdsSince: 0, released: true },
  { after: "the popup went away again", holdsSince: 1, released: false },
])("a summon's release after $after", ({ holdsSince, released }) => {
  const keys = new KeyHold();
  const target = new EventTarget() as Window;
  const replayed: string[] = [];
  keys.install(target);
  keys.setReplay((held) => replayed.push(...held.map((k) => k.key)));
  keys.hold();
  const summon = keys.holdCount;
  target.dispatchEvent(new KeyboardEvent("keydown", { key: "n" }));
  target.dispatchEvent(new KeyboardEvent("keydown", { key: "o" }));
  for (let i = 0; i < holdsSince; i++) keys.hold();
  keys.release(summon);
  expect(keys.isHolding).toBe(!released);
  expect(replayed).toEqual(released ? ["n", "o"] : []);
  // The next summon's own release lets them go, in order.
  keys.release(keys.holdCount);
  expect(replayed).toEqual(["n", "o"]);
});

// Keys that reach a page on its way out are dropped; once its window takes the focus
// again they are the next summon's type-ahead, held until its reload lets them go.
test("keys after going away are dropped until the window takes the focus", () => {
  const keys = new KeyHold();
  const target = new EventTarget() as Window;
  const replayed: string[] = [];
  keys.install(target);
  keys.setReplay((held) => replayed.push(...held.map((k) => k.key)));
  keys.release();
  const press = (key: string) => target.dispatchEvent(new KeyboardEvent("keydown", { key, cancelable: true }));
  keys.away();
  expect(press("h")).toBe(false);
  // Modifiers and releases are taken too, held keys or dropped: WebKitGTK would hand
  // them back to a window that may be hidden by then.
  expect(press("Control")).toBe(false);
  expect(target.dispatchEvent(new KeyboardEvent("keyup", { key: "Control", cancelable: true }))).toBe(false);
  press("Escape");
  expect(keys.focused()).toBe(true);
  press("a");
  keys.hold();
  expect(press("Shift")).toBe(false);
  press("b");
  keys.release(keys.holdCount);
  expect(replayed).toEqual(["a", "b"]);
  // Ready, the page takes what it wants itself.
  expect(press("Control")).toBe(true);
  // A focus that comes back without going away first holds nothing.
  expect(keys.focused()).toBe(false);
  expect(keys.isHolding).toBe(false);
});
