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
// drawn once for the burst.
import { useSyncExternalStore } from "react";

// Keys closer together than this are a burst (fast typing, a held key).
export const BURST_GAP_MS = 100;
// How long keys pause before the rows follow a burst: about two frames, more than
// WebKitGTK takes to hand over the next key queued once the box is drawn.
export const ROWS_AFTER_BURST_MS = 35;

export interface FilterQuery {
  // The box's text.
  get(): string;
  // The text the rows are drawn for.
  rows(): string;
  set(text: string): void;
  subscribe(listener: () => void): () => void;
}

// `now` is the page's clock (performance.now()).
export function createFilterQuery(now: () => number = () => performance.now()): FilterQuery {
  let text = "";
  let rowsText = "";
  let lastKey = -Infinity;
  let held: ReturnType<typeof setTimeout> | null = null;
  const listeners = new Set<() => void>();
  const tell = (): void => {
    for (const listener of [...listeners]) listener();
  };
  return {
    get: () => text,
    rows: () => rowsText,
    set(next) {
      if (next === text) return;
      text = next;
      const at = now();
      const burst = at - lastKey < BURST_GAP_MS;
      lastKey = at;
      if (held !== null) clearTimeout(held);
      held = null;
      if (!burst) rowsText = text;
      else {
        held = setTimeout(() => {
          held = null;
          rowsText = text;
          tell();
        }, ROWS_AFTER_BURST_MS);
      }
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
