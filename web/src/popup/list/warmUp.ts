// What the popup gets ready in its spare time once a new library is on screen, so
// that the first keystroke over it finds the work done and its code compiled (the
// page's engine runs code several times slower until it has run a while):
//   1. the library's search index (core's prepareListIndex): every text lower-cased,
//      summarised and sketched, which the first ranking would otherwise build;
//   2. once in the page's life, the ranking itself (core's warmUpRanking): a few one-
//      and two-letter queries ranked over the whole library, as a first keystroke
//      ranks it;
//   3. with each of those rankings, the list's layout of it as search results
//      (buildView), which a first keystroke makes for every match;
//   4. at the end, the list drawn once as the last of those results, into an element
//      never put in the document (renderAside): the rows of search results, with
//      matched titles and excerpts, are drawn for the first time.
// Nothing here changes what a keystroke shows or what the document holds: the index
// holds what a ranking would build for itself, and the warm-up's rankings, layouts
// and drawing are dropped. A keystroke that comes before the work is done does the
// rest of it on its way.
import { warmUpRanking, type RankedEntry } from "../../core/rank";
import { prepareListIndex, type IdleDeadlineLike, type ListPreparation } from "../../core/searchIndex";
import type { Snippet } from "../../core/types";
import { renderAside } from "./renderAside";
import { buildView, type ListView, type ViewOptions } from "./view";

// Whether the code has been warmed in this page.
let warmed = false;

// Search results are laid out in their ranked order: no pack order, group places or
// folds take part.
const RESULTS: ViewOptions = {
  search: true,
  packOrder: (names) => [...names],
  groupPlaces: new Map(),
  folds: { packs: new Set(), groups: new Set() },
  colorOf: () => null,
};

export function prepareSearch(prompts: readonly Snippet[]): ListPreparation {
  const index = prepareListIndex(prompts);
  let indexed = false;
  let ranking: ListPreparation | null = null;
  const ranked: { entries: RankedEntry[]; query: string }[] = [];
  let last: { view: ListView; query: string } | null = null;
  return {
    step(deadline: IdleDeadlineLike): boolean {
      for (;;) {
        if (!indexed) {
          if (!index.step(deadline)) return false;
          indexed = true;
          if (warmed) return true;
        } else if (ranked.length > 0) {
          const { entries, query } = ranked.shift()!;
          last = { view: buildView(entries, RESULTS), query };
        } else {
          ranking ??= warmUpRanking(prompts, (entries, query) => ranked.push({ entries, query }));
          if (ranking.step(deadline) && ranked.length === 0) {
            if (last) renderAside(last.view, last.query);
            warmed = true;
            return true;
          }
        }
        if (deadline.timeRemaining() <= 0) return false;
      }
    },
  };
}
