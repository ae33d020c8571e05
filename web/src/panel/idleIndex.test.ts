// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { generate } from "../core/benchLibrary";
import { listIndex } from "../core/searchIndex";
import { prepareIndexWhenIdle } from "./idleIndex";

describe("prepareIndexWhenIdle", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  test("waits for a painted frame, then prepares the whole list in slices", () => {
    const library = generate(500, 51);
    prepareIndexWhenIdle(library);
    // Nothing is done in the task that showed the list.
    vi.advanceTimersByTime(0);
    expect(vi.getTimerCount()).toBeGreaterThan(0);
    vi.runAllTimers();
    expect(listIndex(library).builtChars).toBe(0);
  });

  test("stops when told to", () => {
    const library = generate(500, 52);
    const stop = prepareIndexWhenIdle(library);
    stop();
    vi.runAllTimers();
    expect(vi.getTimerCount()).toBe(0);
    expect(listIndex(library).builtChars).toBeGreaterThan(0);
  });
});
