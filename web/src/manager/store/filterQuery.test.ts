import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { BURST_GAP_MS, ROWS_AFTER_BURST_MS, createFilterQuery } from "./filterQuery";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

// Keys typed at the given gaps (ms): the box follows each at once; the rows follow a key
// on its own at once and a burst once its keys have paused.
test("the rows follow a key on its own at once and a burst once its keys pause", () => {
  let clock = 1_000;
  const filter = createFilterQuery(() => clock);
  const heard: string[] = [];
  filter.subscribe(() => heard.push(`${filter.get()}|${filter.rows()}`));
  const key = (text: string, gap: number): void => {
    vi.advanceTimersByTime(gap);
    clock += gap;
    filter.set(text);
  };

  key("p", 0);
  expect([filter.get(), filter.rows()]).toEqual(["p", "p"]);
  key("pr", BURST_GAP_MS + 1);
  expect(filter.rows()).toBe("pr");

  key("pro", 15);
  key("prom", 15);
  expect([filter.get(), filter.rows()]).toEqual(["prom", "pr"]);
  vi.advanceTimersByTime(ROWS_AFTER_BURST_MS - 1);
  expect(filter.rows()).toBe("pr");
  vi.advanceTimersByTime(1);
  expect(filter.rows()).toBe("prom");
  expect(heard).toEqual(["p|p", "pr|pr", "pro|pr", "prom|pr", "prom|prom"]);

  // The same text again changes nothing.
  key("prom", 500);
  expect(heard).toHaveLength(5);
});
