// Prepares the search index of a list in the page's idle time, after the list is on
// screen, so that the first keystroke over it finds the index ready (core's
// prepareListIndex does the work; this only finds the time for it). The first list of
// the page's life is then also ranked in part, for the engine to compile the ranking
// before the first keystroke (core's warmUpRanking).
import { warmUpRanking } from "../core/rank";
import { prepareListIndex, type IdleDeadlineLike, type ListPreparation } from "../core/searchIndex";
import type { Snippet } from "../core/types";

// Without requestIdleCallback (WebKit ships it switched off) the work runs in slices
// of this many milliseconds between tasks: a keystroke arriving meanwhile waits for at
// most one slice.
const SLICE_MS = 4;

// Whether a warm-up has run to its end in this page.
let warmed = false;

// Starts preparing; returns a function that stops it (for a list replaced before the
// work is done). Nothing runs before the next frame has been painted.
export function prepareIndexWhenIdle(prompts: readonly Snippet[]): () => void {
  const index = prepareListIndex(prompts);
  let warming: ListPreparation | null = null;
  const prep: ListPreparation = {
    step(deadline) {
      if (!warming) {
        if (!index.step(deadline)) return false;
        if (warmed) return true;
        warming = warmUpRanking(prompts);
        if (deadline.timeRemaining() <= 0) return false;
      }
      if (!warming.step(deadline)) return false;
      warmed = true;
      return true;
    },
  };
  let stopped = false;
  let cancel = (): void => {};
  const idle = globalThis.requestIdleCallback?.bind(globalThis);
  const next = (): void => {
    if (stopped) return;
    if (idle) {
      const id = idle((deadline) => {
        if (!stopped && !prep.step(deadline)) next();
      });
      cancel = () => globalThis.cancelIdleCallback(id);
    } else {
      const id = setTimeout(() => {
        const end = performance.now() + SLICE_MS;
        const deadline: IdleDeadlineLike = { timeRemaining: () => end - performance.now() };
        if (!stopped && !prep.step(deadline)) next();
      }, 0);
      cancel = () => clearTimeout(id);
    }
  };
  // After the frame that shows the list: a timer set from a frame callback runs once
  // that frame has been painted.
  const frame = requestAnimationFrame(() => next());
  return () => {
    stopped = true;
    cancelAnimationFrame(frame);
    cancel();
  };
}
