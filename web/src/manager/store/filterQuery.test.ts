import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { BURST_GAP_MS } from "../../core/typing";
import { MOST_KEY_LAG_MS, ROWS_AFTER_BURST_MS, createFilterQuery } from "./filterQuery";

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

// A key's timeStamp is the desktop's time of its press, on a clock that may stand apart
// from the page's (WebKitGTK's stood 212 ms apart). Keys that reach the page late (a busy
// machine) make the rows of their burst wait as much longer after its frame, so that they
// are not drawn between two keys of the burst; the next burst starts from no lag again.
test.each([
  // name, the desktop's clock ahead of the page's, how late each key of the burst came, the wait
  ["keys handed over at once", 0, [0, 0, 0], ROWS_AFTER_BURST_MS],
  ["keys handed over at once, the clocks apart", 212, [0, 0, 0], ROWS_AFTER_BURST_MS],
  ["keys late on a busy machine, the largest counts", 212, [10, 45, 30], ROWS_AFTER_BURST_MS + 45],
  ["keys later than the most waited", -40, [0, 400, 380], ROWS_AFTER_BURST_MS + MOST_KEY_LAG_MS],
])("the rows after a burst whose keys came late: %s", (_name, ahead, lates, wait) => {
  let clock = 1_000;
  const filter = createFilterQuery(
    () => clock,
    (done) => done(),
  );
  const key = (text: string, gap: number, late: number): void => {
    vi.advanceTimersByTime(gap);
    clock += gap;
    filter.pressed(clock + ahead - late);
    filter.set(text);
  };
  const burst = (texts: string[], late: (i: number) => number): void => {
    key(texts[0]!, BURST_GAP_MS + 1, 0);
    expect(filter.rows()).toBe(texts[0]);
    texts.slice(1).forEach((text, i) => key(text, 15, late(i)));
    vi.advanceTimersByTime(wait - 1);
    expect(filter.rows()).toBe(texts[0]);
  };

  burst(["p", "pr", "pro", "prom"], (i) => lates[i]!);
  vi.advanceTimersByTime(1);
  expect(filter.rows()).toBe("prom");

  // The next burst comes at once: it waits the least.
  vi.advanceTimersByTime(1_000);
  clock += 1_000;
  key("", 0, 0);
  key("a", 15, 0);
  vi.advanceTimersByTime(ROWS_AFTER_BURST_MS);
  expect(filter.rows()).toBe("a");
});
