// The sidebar filter's text, kept apart from the manager's root state: a key typed into
// the filter renders the views that read it (the box, the sidebar's rows, an overview
// while filtering) and not the whole page, whose editor and settings would render with
// it at each key.
//
// Two texts: the box's, which follows every key, and the one the rows are drawn for.
// WebKitGTK hands the page the next key only once the one before is drawn, so a burst of
// keys that each drew the rows took as many row drawings as it had keys and settled
// seconds after its last key. A key on its own moves the rows' text at once; a key that
// comes close after the one before holds it until the keys have paused, so the rows are
// drawn once for the burst (BURST_GAP_MS). How close is counted from the frame that drew the key before,
// not from its arrival: the keys of a burst wait while the first one's rows are drawn,
// and on a loaded machine that drawing alone outlasts the gap, so that counted from the
// arrivals every key of the burst looked like one on its own and drew the rows.
import { useSyncExternalStore } from "react";
import { BURST_GAP_MS } from "../../core/typing";

// How long after the frame of a burst's last key the rows follow it, no key having come:
// about two frames, more than WebKitGTK takes to hand over the next key queued once the
// box is drawn.
export const ROWS_AFTER_BURST_MS = 35;

export interface FilterQuery {
  // The box's text.
  get(): string;
  // The text the rows are drawn for.
  rows(): string;
  set(text: string): void;
  subscribe(listener: () => void): () => void;
}

// Runs `done` once the frame after now is painted.
function afterNextPaint(done: () => void): void {
  requestAnimationFrame(() => {
    const after = new MessageChannel();
    after.port1.onmessage = () => done();
    after.port2.postMessage(null);
  });
}

// `now` is the page's clock (performance.now()); `afterPaint` runs its callback once the
// frame after the call is painted.
export function createFilterQuery(
  now: () => number = () => performance.now(),
  afterPaint: (done: () => void) => void = afterNextPaint,
): FilterQuery {
  let text = "";
  let rowsText = "";
  // When the frame of the last change was painted; null while it is not yet.
  let drawnAt: number | null = -Infinity;
  let changes = 0;
  let held: ReturnType<typeof setTimeout> | null = null;
  const listeners = new Set<() => void>();
  const tell = (): void => {
    for (const listener of [...listeners]) listener();
  };
  // A change is about to be drawn: a key that comes before its frame is painted, or soon
  // after, waited for it. Rows held for a burst follow once its last key is drawn and no
  // key has come for a while after: counted from the arrival of the key, a box slow to
  // draw on a loaded machine let the wait run out between two keys of one burst.
  const drawing = (): void => {
    const change = ++changes;
    drawnAt = null;
    afterPaint(() => {
      if (change !== changes) return;
      drawnAt = now();
      if (rowsText !== text) held = setTimeout(release, ROWS_AFTER_BURST_MS);
    });
  };
  const release = (): void => {
    held = null;
    rowsText = text;
    drawing();
    tell();
  };
  return {
    get: () => text,
    rows: () => rowsText,
    set(next) {
      if (next === text) return;
      text = next;
      const burst = drawnAt === null || now() - drawnAt < BURST_GAP_MS;
      if (held !== null) clearTimeout(held);
      held = null;
      if (!burst) rowsText = text;
      drawing();
      tell();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

// The box's text, rendering the caller again when it changes.
export function useFilterText(filter: FilterQuery): string {
  return useSyncExternalStore(filter.subscribe, filter.get);
}

// The text the rows are drawn for, rendering the caller again when it changes.
export function useRowsText(filter: FilterQuery): string {
  return useSyncExternalStore(filter.subscribe, filter.rows);
}
