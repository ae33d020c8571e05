// The sidebar filter's text, kept apart from the manager's root state: a key typed into
// the filter renders the views that read it (the sidebar, an overview while filtering)
// and not the whole page, whose editor and settings would render with it at each key.
import { useSyncExternalStore } from "react";

export interface FilterQuery {
  get(): string;
  set(text: string): void;
  subscribe(listener: () => void): () => void;
}

export function createFilterQuery(): FilterQuery {
  let text = "";
  const listeners = new Set<() => void>();
  return {
    get: () => text,
    set(next) {
      if (next === text) return;
      text = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

// The filter's text, rendering the caller again when it changes.
export function useFilterText(filter: FilterQuery): string {
  return useSyncExternalStore(filter.subscribe, filter.get);
}
