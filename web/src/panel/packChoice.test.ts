import { afterEach, describe, expect, test, vi } from "vitest";
import { deepFreeze } from "../core/testkit";
import type { PackMeta } from "../core/types";
import { defaultPack, isPackLocked, packNameList } from "./packChoice";
import { memoryStorage } from "./storage.testkit";

afterEach(() => vi.unstubAllGlobals());

const registry: readonly PackMeta[] = deepFreeze([{ name: "B" }, { name: "A", locked: true }]);
const prompts = deepFreeze([{ pack: "C" }, { pack: "" }, { pack: "B" }]);

describe("packNameList", () => {
  test.each([
    [{ arranged: true }, ["B", "A", "C", "My prompts"]],
    [{}, ["A", "B", "C", "My prompts"]],
    [{ extra: "Aardvark" }, ["A", "Aardvark", "B", "C", "My prompts"]],
    [{ extra: "" }, ["A", "B", "C", "My prompts"]],
  ])("%j", (options, names) => {
    expect(packNameList(registry, prompts, options, "en")).toEqual(names);
  });
});

test.each([
  ["A", true],
  ["B", false],
  ["a", false],
  ["Nowhere", false],
])("isPackLocked(%s)", (name, locked) => {
  expect(isPackLocked(registry, name)).toBe(locked);
});

describe("defaultPack", () => {
  test.each([
    ["a usable last pack", { lastPack: "C" }, registry, prompts, "C"],
    ["a locked last pack falls to My prompts when it is listed", { lastPack: "A" }, registry, prompts, "My prompts"],
    ["a last pack that names no listed pack is ignored", { lastPack: "Gone" }, registry, prompts, "My prompts"],
    ["no packs at all", {}, [], [], "My prompts"],
    ["My prompts not listed: the first unlocked pack alphabetically", { lastPack: "A" }, registry, [{ pack: "C" }], "B"],
    ["every pack locked", {}, [{ name: "Z", locked: true }, { name: "My prompts", locked: true }], [], "Unsorted"],
  ])("%s", (_name, stored, reg, list, pack) => {
    vi.stubGlobal("localStorage", memoryStorage(stored));
    expect(defaultPack(deepFreeze(reg), deepFreeze(list), "en")).toBe(pack);
  });
});
