import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { groupKey } from "../core/tree";
import { foldState, MANAGER_FOLD_KEYS, POPUP_FOLD_KEYS, toggleInSet } from "./fold";
import { memoryStorage } from "./storage.testkit";

let store: Storage;
let writes: ReturnType<typeof vi.fn>;

function setup(initial: Record<string, string> = {}): void {
  store = memoryStorage(initial);
  const setItem = store.setItem.bind(store);
  writes = vi.fn(setItem);
  store.setItem = writes as unknown as Storage["setItem"];
  vi.stubGlobal("localStorage", store);
}

const stored = (key: string): unknown => JSON.parse(store.getItem(key) ?? "null");

beforeEach(() => setup());
afterEach(() => vi.unstubAllGlobals());

test("toggleInSet gives a new set", () => {
  const a = new Set(["x"]);
  expect([...toggleInSet(a, "x")]).toEqual([]);
  expect([...toggleInSet(a, "y")]).toEqual(["x", "y"]);
  expect([...a]).toEqual(["x"]);
});

describe("foldState", () => {
  test("reads its keys once; unreadable lists are no folds and the next change writes a valid array", () => {
    setup({ collapsedPacks: "not json", collapsedGroups: '{"a":1}', popupCollapsedPacks: '["P","P"]' });
    const folds = foldState(MANAGER_FOLD_KEYS);
    expect([...folds.folds.packs, ...folds.folds.groups]).toEqual([]);
    expect([...foldState(POPUP_FOLD_KEYS).folds.packs]).toEqual(["P"]);
    folds.togglePackFold("Work");
    expect(stored("collapsedPacks")).toEqual(["Work"]);
    expect(writes).toHaveBeenCalledTimes(1);
  });

  test("every change replaces the folds and writes at once; group keys keep U+0000", () => {
    const folds = foldState(POPUP_FOLD_KEYS);
    const before = folds.folds;
    folds.toggleGroupFold(groupKey("Work", "Notes"));
    expect(folds.folds).not.toBe(before);
    expect(store.getItem("popupCollapsedGroups")).toBe('["Work\\u0000Notes"]');
    folds.setAll(["A", "B"], []);
    expect([stored("popupCollapsedPacks"), stored("popupCollapsedGroups")]).toEqual([["A", "B"], []]);
  });

  test("unfold writes only the sets that change", () => {
    const folds = foldState(MANAGER_FOLD_KEYS);
    folds.setAll(["Work"], [groupKey("Work", "g")]);
    writes.mockClear();
    folds.unfold("Home");
    expect(writes).not.toHaveBeenCalled();
    folds.unfold("Work", "g");
    expect(writes.mock.calls.map((c) => c[0])).toEqual(["collapsedPacks", "collapsedGroups"]);
    expect([...folds.folds.packs, ...folds.folds.groups]).toEqual([]);
  });

  test("carrying a pack's folds renames its entry and group keys on both pages, not a longer name's", () => {
    setup({
      popupCollapsedPacks: JSON.stringify(["Work", "Jobs"]),
      popupCollapsedGroups: JSON.stringify([groupKey("Work", "a"), groupKey("Workshop", "b")]),
    });
    const folds = foldState(MANAGER_FOLD_KEYS, POPUP_FOLD_KEYS);
    folds.setAll(["Work", "Workshop"], [groupKey("Work", "a"), groupKey("Workshop", "b"), groupKey("Work", "")]);
    writes.mockClear();
    folds.carryPackFolds("Work", "Jobs");
    expect([...folds.folds.packs]).toEqual(["Jobs", "Workshop"]);
    expect([...folds.folds.groups]).toEqual([groupKey("Jobs", "a"), groupKey("Workshop", "b"), groupKey("Jobs", "")]);
    // the other page's lists keep both entries; they read as one there
    expect(stored("popupCollapsedPacks")).toEqual(["Jobs", "Jobs"]);
    expect(stored("popupCollapsedGroups")).toEqual([groupKey("Jobs", "a"), groupKey("Workshop", "b")]);
    expect(writes.mock.calls.map((c) => c[0]).sort()).toEqual(
      ["collapsedGroups", "collapsedPacks", "popupCollapsedGroups", "popupCollapsedPacks"].sort(),
    );
  });

  test("a mirror list that is not an array is left as it is; a missing one is written", () => {
    setup({ popupCollapsedPacks: "oops" });
    const folds = foldState(MANAGER_FOLD_KEYS, POPUP_FOLD_KEYS);
    folds.carryPackFolds("A", "B");
    expect(store.getItem("popupCollapsedPacks")).toBe("oops");
    expect(stored("popupCollapsedGroups")).toEqual([]);
  });

  test("carrying a group's fold touches only that key, and the mirror's groups", () => {
    setup({ popupCollapsedGroups: JSON.stringify([groupKey("P", "old"), groupKey("Q", "old")]) });
    const folds = foldState(MANAGER_FOLD_KEYS, POPUP_FOLD_KEYS);
    folds.setAll([], [groupKey("P", "old"), groupKey("P", "other")]);
    writes.mockClear();
    folds.carryGroupFold("P", "old", "new");
    expect([...folds.folds.groups]).toEqual([groupKey("P", "new"), groupKey("P", "other")]);
    expect(stored("popupCollapsedGroups")).toEqual([groupKey("P", "new"), groupKey("Q", "old")]);
    expect(writes.mock.calls.map((c) => c[0])).toEqual(["collapsedGroups", "popupCollapsedGroups"]);
  });

  test("a page without a mirror writes only its own keys", () => {
    const folds = foldState(POPUP_FOLD_KEYS);
    folds.carryPackFolds("A", "B");
    expect(writes.mock.calls.map((c) => c[0])).toEqual(["popupCollapsedPacks", "popupCollapsedGroups"]);
  });
});
