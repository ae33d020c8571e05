// Runs work in the page's spare time once what is on screen has been painted: in
// slices of a few milliseconds, each its own task, so a keystroke arriving meanwhile
// waits for at most one slice, and a frame to draw for no more.
import type { IdleDeadlineLike, ListPreparation } from "../core/searchIndex";

// How long a slice lasts. Slices are timer tasks on every engine: WebKit ships
// requestIdleCallback switched off, and Chromium's idle periods last up to 50 ms, a
// wait a key pressed meanwhile would feel, with one callback per period.
const SLICE_MS = 4;

// Starts the work; returns a function that stops it (for a list replaced before the
// work is done). Nothing runs before the next frame has been painted.
export function runWhenIdle(work: ListPreparation): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const next = (): void => {
    timer = setTimeout(() => {
      const end = performance.now() + SLICE_MS;
      const deadline: IdleDeadlineLike = { timeRemaining: () => end - performance.now() };
      if (!stopped && !work.step(deadline)) next();
    }, 0);
  };
  // After the frame that shows the list: a timer set from a frame callback runs once
  // that frame has been painted.
  const frame = requestAnimationFrame(() => next());
  return () => {
    stopped = true;
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}
