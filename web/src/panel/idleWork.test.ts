// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { IdleDeadlineLike } from "../core/searchIndex";
import { runWhenIdle } from "./idleWork";

// The page clock, moved only by the work below.
let clock = 0;

// Work of `parts` parts, each taking `ms` of the page clock; records the time left
// before each part.
function work(parts: number, ms: number) {
  const offered: number[] = [];
  return {
    offered,
    step(deadline: IdleDeadlineLike): boolean {
      do {
        offered.push(deadline.timeRemaining());
        clock += ms;
        parts--;
      } while (parts > 0 && deadline.timeRemaining() > 0);
      return parts <= 0;
    },
  };
}

describe("runWhenIdle", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
    vi.spyOn(performance, "now").mockImplementation(() => clock);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  test("waits for a painted frame, then works in slices of a few milliseconds, each its own task", () => {
    const w = work(20, 1);
    runWhenIdle(w);
    // Nothing is done in the task that showed the list.
    vi.advanceTimersByTime(0);
    expect(w.offered).toHaveLength(0);
    vi.advanceTimersToNextFrame();
    vi.advanceTimersToNextTimer();
    // One slice: 4 ms of 1 ms parts.
    expect(w.offered).toEqual([4, 3, 2, 1]);
    vi.runAllTimers();
    expect(w.offered).toHaveLength(20);
    expect(Math.max(...w.offered)).toBe(4);
  });

  test("stops when told to, before or between slices", () => {
    const before = work(20, 1);
    runWhenIdle(before)();
    vi.runAllTimers();
    expect(before.offered).toHaveLength(0);

    const between = work(20, 1);
    const stop = runWhenIdle(between);
    vi.advanceTimersToNextFrame();
    vi.advanceTimersToNextTimer();
    stop();
    vi.runAllTimers();
    expect(between.offered).toHaveLength(4);
    expect(vi.getTimerCount()).toBe(0);
  });
});
