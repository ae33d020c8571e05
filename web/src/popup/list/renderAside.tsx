// The first rows of a list of search results drawn once where nothing shows: into an
// element never put in the document, then let go. The first keystroke's drawing of
// search results (rows with matched titles and excerpts, their chips, the "Results"
// title) then runs code the engine has compiled. Nothing is laid out or painted, no
// id reaches the document, and the drawing runs as a transition, which React does in
// slices between tasks.
import { startTransition, useEffect } from "react";
import { createRoot } from "react-dom/client";
import { ListEntry, type PromptListProps } from "./PromptList";
import { firstItems, type ListView } from "./view";

// About as many rows as the popup shows.
const ROWS = 12;

const nothing = (): void => {};

function Aside({ view, query, done }: { view: ListView; query: string; done: () => void }) {
  useEffect(done, [done]);
  const props: PromptListProps = {
    view,
    selected: 1,
    keyboard: false,
    compact: false,
    clipboardEmpty: false,
    query,
    activeTags: [],
    slots: new Map(firstItems(view.rows, 5).map((r, i) => [r.entry.s.id, i + 1])),
    picked: null,
    previewRow: null,
    scrollRef: { current: null },
    topSignal: 0,
    onScroll: nothing,
    onPick: nothing,
    onActions: nothing,
    onTag: nothing,
    onRowMove: nothing,
    onRowLeave: nothing,
    onHeader: nothing,
    onFilter: nothing,
    hasTerm: () => false,
  };
  return (
    <div role="listbox">
      {firstItems(view.items, ROWS).map((item, i) => (
        <ListEntry key={i} item={item} itemIndex={i} {...props} />
      ))}
    </div>
  );
}

export function renderAside(view: ListView, query: string): void {
  const root = createRoot(document.createElement("div"));
  const done = (): void => void setTimeout(() => root.unmount(), 0);
  startTransition(() => root.render(<Aside view={view} query={query} done={done} />));
}
