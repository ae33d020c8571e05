import { afterEach, describe, expect, test, vi } from "vitest";
import {
  clearSidebarWidth,
  dismissLayoutNotice,
  isLayoutNoticeDismissed,
  readGroupByPack,
  readLastPack,
  readOrderBy,
  readSidebarWidth,
  readStored,
  readStoredList,
  writeAppearance,
  writeGroupByPack,
  writeSidebarWidth,
  writeStored,
} from "./storage";
import { memoryStorage } from "./storage.testkit";

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("the storage helper never throws", () => {
  test("no storage at all", () => {
    vi.stubGlobal("localStorage", undefined);
    expect(readStored("theme")).toBeNull();
    expect(writeStored("theme", "x")).toBe(false);
    expect(readOrderBy()).toBe("uses");
  });

  test("storage whose very access is refused", () => {
    Object.defineProperty(globalThis, "localStorage", {
      configurable: true,
      get() {
        throw new DOMException("denied", "SecurityError");
      },
    });
    try {
      expect(readStored("theme")).toBeNull();
      expect(writeStored("theme", "x")).toBe(false);
      expect(() => clearSidebarWidth()).not.toThrow();
    } finally {
      delete (globalThis as { localStorage?: unknown }).localStorage;
    }
  });

  test("a full store", () => {
    const s = memoryStorage();
    s.setItem = () => {
      throw new DOMException("full", "QuotaExceededError");
    };
    vi.stubGlobal("localStorage", s);
    expect(writeStored("lastPack", "Work")).toBe(false);
  });
});

describe("view state as it reads", () => {
  test.each([
    [{}, "uses", true, undefined, null],
    [{ orderBy: "title", groupByPack: "0", lastPack: "Work", sidebarWidth: "300" }, "title", false, "Work", "300"],
    [{ orderBy: "Custom", groupByPack: "no", lastPack: "" }, "uses", true, undefined, null],
    [{ orderBy: "custom", groupByPack: "1" }, "custom", true, undefined, null],
  ])("%j", (stored, order, grouped, lastPack, width) => {
    vi.stubGlobal("localStorage", memoryStorage(stored));
    expect(readOrderBy()).toBe(order);
    expect(readGroupByPack()).toBe(grouped);
    expect(readLastPack()).toBe(lastPack);
    expect(readSidebarWidth()).toBe(width);
  });

  test("written forms", () => {
    const s = memoryStorage();
    vi.stubGlobal("localStorage", s);
    writeGroupByPack(false);
    writeSidebarWidth(271.6);
    expect([s.getItem("groupByPack"), s.getItem("sidebarWidth")]).toEqual(["0", "272"]);
    clearSidebarWidth();
    expect(s.getItem("sidebarWidth")).toBeNull();
  });

  test("a dismissed layout notice stays dismissed while its message is the same", () => {
    vi.stubGlobal("localStorage", memoryStorage());
    dismissLayoutNotice("Ctrl+Alt+V types ä on German");
    expect(isLayoutNoticeDismissed("Ctrl+Alt+V types ä on German")).toBe(true);
    expect(isLayoutNoticeDismissed("Ctrl+Alt+V types ø on Danish")).toBe(false);
  });

  test.each([
    ["[1, \"a\", null]", ["a"]],
    ["{}", null],
    ["not json", null],
  ])("readStoredList(%j)", (raw, list) => {
    vi.stubGlobal("localStorage", memoryStorage({ k: raw }));
    expect(readStoredList("k")).toEqual(list);
  });
});

test("the appearance copy is normalised", () => {
  const s = memoryStorage();
  vi.stubGlobal("localStorage", s);
  const copy = writeAppearance({ theme: "solarized", palette: "ocean", density: "compact", scale: "", font: "", codeFont: null });
  expect(copy).toEqual({ theme: "dark", palette: "instrument", density: "compact", scale: "100", font: "system", codeFont: "cascadia" });
  expect(["theme", "palette", "density", "scale", "font", "codeFont"].map((k) => s.getItem(k))).toEqual([
    "dark",
    "instrument",
    "compact",
    "100",
    "system",
    "cascadia",
  ]);
  expect(writeAppearance({ theme: "system", palette: "plum" })).toMatchObject({ theme: "system", palette: "plum", density: "comfortable" });
});
