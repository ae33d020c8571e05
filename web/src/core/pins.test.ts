import { describe, expect, test } from "vitest";
import { pinPlan, removeByIds, restoreRemoved, withPin } from "./pins";
import { deepFreeze, frozenList, snip } from "./testkit";

describe("pinPlan", () => {
  const pinned = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `p${i}`, pinned: true }));
  const library = (nPinned: number) => frozenList(...pinned(nPinned), { id: "u1" }, { id: "u2" });

  test.each([
    ["four pinned, two more chosen", 4, ["u1", "u2"], { ok: false, already: 4, toPin: 2, room: 1 }],
    ["choice already pinned", 4, ["p0", "p1"], { ok: true, already: 4, toPin: 0, room: 1 }],
    ["six pinned", 6, [], { ok: true, already: 6, toPin: 0, room: 0 }],
    ["unknown ids count for nothing", 0, ["zz", "u1"], { ok: true, already: 0, toPin: 1, room: 5 }],
  ])("%s", (_name, n, chosen, plan) => {
    expect(pinPlan(library(n), new Set(chosen), 5)).toEqual(plan);
    expect(pinPlan(library(n), chosen, 5)).toEqual(plan);
  });
});

describe("withPin", () => {
  test.each([
    [{ pinned: true, pinnedAt: 111 }, true, 999, { pinned: true, pinnedAt: 111 }],
    [{ pinned: false, pinnedAt: 0 }, true, 999, { pinned: true, pinnedAt: 999 }],
    [{ pinned: true, pinnedAt: 111 }, false, 999, { pinned: false, pinnedAt: 0 }],
  ])("%j on=%s", (fields, on, time, expected) => {
    const p = snip(fields);
    const next = withPin(p, on, time);
    expect(next).toMatchObject(expected);
    expect(next).not.toBe(p);
  });

  test("without a time, pinning takes the current time", () => {
    const before = Date.now();
    expect(withPin(snip({}), true).pinnedAt).toBeGreaterThanOrEqual(before);
  });
});

describe("removal and undo", () => {
  const five = frozenList({ id: "a" }, { id: "b" }, { id: "c" }, { id: "d" }, { id: "e" });
  const ids = (l: readonly { id: string }[]) => l.map((p) => p.id);

  test("removing and restoring into the unchanged rest gives back the list", () => {
    const { kept, removed } = removeByIds(five, ["b", "d"]);
    expect(ids(kept)).toEqual(["a", "c", "e"]);
    expect(removed.map((r) => [r.item.id, r.index])).toEqual([
      ["b", 1],
      ["d", 3],
    ]);
    expect(restoreRemoved(deepFreeze(kept), deepFreeze(removed))).toEqual(five);
  });

  test("positions past the end go to the end; ids present again are not added twice", () => {
    const { removed } = removeByIds(five, new Set(["a", "e"]));
    const meanwhile = frozenList({ id: "e" }, { id: "x" });
    expect(ids(restoreRemoved(meanwhile, deepFreeze([...removed].reverse())))).toEqual(["a", "e", "x"]);
  });
});
