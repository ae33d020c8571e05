// What the sidebar gets ready in the page's spare time once its list is on screen, so
// that the filter's first key finds the work done and its code compiled (the page's
// engine runs code several times slower until it has run a while; the keys after the
// first one took a third to a fifth of its time over a large library):
//   1. each prompt's lower-cased text, which the filter looks for its words in
//      (prepareMatching), made for every library;
//   2. once in the page's life, the filter over the library as shown, a slice of it at
//      a time, and the tree of each slice's matches as a filter shows it (filterMatches,
//      buildTree and the status line's sentence);
//   3. at the end, the tree of the first slice's matches (the top of the list, the rows
//      a first key shows), their titles marked, drawn a few times in the document where
//      nothing shows, in a box the size of the sidebar's (drawHidden): a first key's
//      rows were committed and laid out 20-40 ms slower than the same rows later.
// Nothing here changes what a key shows or what the page shows: the slices are lists of
// their own, so the matches and trees kept for them go with them, and the drawing is
// dropped. The lower-cased texts are those a key would make.
import { useEffect, useRef } from "react";
import { prepareMatching, queryWords } from "../../core/query";
import type { ListPreparation } from "../../core/searchIndex";
import type { Snippet } from "../../core/types";
import { DEFAULT_PACK_NAME } from "../../panel";
import { drawHidden } from "../../panel/drawHidden";
import { runWhenIdle } from "../../panel/idleWork";
import type { LibraryActions } from "../actions/useLibraryActions";
import type { ManagerContext } from "../store/context";
import { buildTree, filterMatches, filterStatus, scoped } from "./model";
import { Tree } from "./Tree";
import type { DragModel } from "./useDrag";
import type { SidebarModel } from "./useSidebar";

// Whether the filter's code has been warmed in this page.
let warmed = false;

// How many prompts of the library one filtering of the warm-up looks through: a few
// milliseconds while the code is cold, so a key typed meanwhile waits little.
const SLICE = 500;

// How many times the tree is drawn: the engine compiles code once it has run it that
// many times.
const DRAWINGS = 8;

export interface SidebarNow {
  ctx: ManagerContext;
  model: SidebarModel;
  actions: LibraryActions;
  drag: DragModel;
  // The sidebar's width in pixels.
  width: number;
}

// A letter the library's first title holds, so the warm-up's filter finds matches and
// marks them as a first key would.
function firstLetter(prompts: readonly Snippet[]): string {
  for (const p of prompts.slice(0, 50)) {
    const word = queryWords(p.title ?? "")[0];
    if (word) return word[0]!;
  }
  return "e";
}

/**
 * The work above for `prompts`, the library the sidebar holds; `now` gives the sidebar
 * as it stands when each step runs. A key typed into the filter before the warm-up is
 * done has compiled the code itself, and the rest is skipped.
 */
export function prepareFilter(prompts: readonly Snippet[], now: () => SidebarNow): ListPreparation {
  const hays = prepareMatching(prompts, DEFAULT_PACK_NAME);
  let matched = false;
  let at = 0;
  let first: Pick<SidebarModel, "filtered" | "tree" | "query"> | null = null;
  return {
    step(deadline) {
      if (!matched) {
        if (!hays.step(deadline)) return false;
        matched = true;
        if (warmed) return true;
      }
      const { ctx, model, actions, drag, width } = now();
      if (model.filtered.active) {
        warmed = true;
        return true;
      }
      // The library as the sidebar shows it while the filter is empty; an empty one (the
      // page before the library's reply) has nothing to warm the code with.
      const sorted = model.filtered.shown;
      if (sorted.length === 0) return true;
      const query = firstLetter(sorted);
      do {
        if (at >= sorted.length) {
          warmed = true;
          if (first) {
            const view: SidebarModel = { ...model, ...first, tabStop: null };
            const idle: LibraryActions = { ...actions, renaming: null, renamingGroup: null };
            const size = { width, height: window.innerHeight };
            for (let i = 0; i < DRAWINGS; i++) drawHidden(<Tree ctx={ctx} model={view} actions={idle} drag={drag} />, size);
          }
          return true;
        }
        const slice = sorted.slice(at, at + SLICE);
        at += SLICE;
        const filtered = scoped(filterMatches(slice, query), null, slice);
        const tree = buildTree(filtered.shown, ctx.snippets, model.packNames, ctx.grouped, ctx.folds, true);
        filterStatus(filtered, null, ctx.grouped, tree.nodes.filter((n) => n.count > 0).length);
        first ??= { filtered, tree, query };
      } while (deadline.timeRemaining() > 0);
      return false;
    },
  };
}

// Runs prepareFilter in the page's spare time after each library is drawn.
export function useFilterWarmUp(sidebar: SidebarNow): void {
  const latest = useRef(sidebar);
  latest.current = sidebar;
  const prompts = sidebar.ctx.snippets;
  useEffect(() => runWhenIdle(prepareFilter(prompts, () => latest.current)), [prompts]);
}
