import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { BURST_GAP_MS } from "../../core/typing";
import { ROWS_AFTER_BURST_MS, createFilterQuery } from "./filterQuery";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

// Keys typed at the given gaps (ms): the box follows each at once; the rows follow a key
// on its own at once and a burst once its keys have paused.
test("the rows follow a key on its own at once and a burst once its keys pause", () => {
  let clock = 1_000;
  // Each change is painted at once.
  const filter = createFilterQuery(
    () => clock,
    (done) => done(),
  );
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

// The keys of a burst wait while the first one's rows are drawn, and each while the box
// is drawn for the one before: on a loaded machine either drawing alone outlasts the gaps
// the rows follow by, and the key after it is still part of the burst.
test("a burst is told and ended by the frames that drew its keys, however long they took", () => {
  let clock = 1_000;
  const frames: (() => void)[] = [];
  const filter = createFilterQuery(
    () => clock,
    (done) => frames.push(done),
  );
  const paint = (after: number): void => {
    clock += after;
    vi.advanceTimersByTime(after);
    for (const done of frames.splice(0)) done();
  };

  filter.set("p");
  expect(filter.rows()).toBe("p");
  paint(250);
  clock += 5;
  filter.set("pr");
  // Its box drawn slowly: the next key comes before the frame is painted.
  vi.advanceTimersByTime(BURST_GAP_MS);
  clock += BURST_GAP_MS;
  filter.set("pro");
  vi.advanceTimersByTime(BURST_GAP_MS);
  expect([filter.get(), filter.rows()]).toEqual(["pro", "p"]);
  paint(60);
  vi.advanceTimersByTime(ROWS_AFTER_BURST_MS - 1);
  expect(filter.rows()).toBe("p");
  vi.advanceTimersByTime(1);
  expect(filter.rows()).toBe("pro");

  // A key right after the frame of the rows moved at the burst's end waited for it too.
  paint(200);
  clock += 5;
  filter.set("prom");
  expect(filter.rows()).toBe("pro");
  paint(10);
  vi.advanceTimersByTime(ROWS_AFTER_BURST_MS);
  expect(filter.rows()).toBe("prom");

  // A key on its own, well after the last frame.
  paint(20);
  clock += BURST_GAP_MS;
  filter.set("promp");
  expect(filter.rows()).toBe("promp");
});
