import { describe, expect, test } from "vitest";
import { defaultPackFor, freeName, packNamed } from "./packNames";

describe("freeName", () => {
  test.each([
    ["Pack", ["Other"], "Pack"],
    ["Pack", ["pack", "PACK 2"], "Pack 3"],
    ["İ", ["i̇"], "İ 2"],
    ["constructor", [], "constructor"],
  ])("%s against %j", (base, inUse, name) => {
    expect(freeName(base, inUse)).toBe(name);
  });
});

describe("packNamed", () => {
  test.each([
    [["Work", "Home"], "WORK", "Work"],
    [["Work"], "New", "New"],
    [undefined, "Solo", "Solo"],
    [["", "x"], undefined, ""],
  ])("%j, %s", (names, name, expected) => {
    expect(packNamed(names, name)).toBe(expected);
  });
});

describe("defaultPackFor", () => {
  const locked = new Set(["Locked", "My prompts?"]);
  const isLocked = (n: string) => locked.has(n);
  test.each([
    ["usable last pack", "Work", ["Work", "My prompts"], "Work"],
    ["locked last pack falls to the fallback", "Locked", ["Locked", "My prompts"], "My prompts"],
    ["last pack not listed is ignored", "Gone", ["Work", "My prompts"], "My prompts"],
    ["no packs at all", "Work", [], "My prompts"],
    ["fallback not listed: first unlocked", undefined, ["Locked", "Work"], "Work"],
    ["every pack locked", "", ["Locked"], "Unsorted"],
  ])("%s", (_name, last, names, expected) => {
    expect(defaultPackFor(last, names, isLocked, "My prompts")).toBe(expected);
  });

  test("a locked fallback goes to the first unlocked pack", () => {
    expect(defaultPackFor(null, ["Locked", "My prompts", "B", "A"], (n) => n !== "B" && n !== "A", "My prompts")).toBe("B");
  });
});
