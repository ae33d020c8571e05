// Draws a tree of components once where nothing shows, then lets it go. A view drawn
// this way in spare time is drawn by compiled code the first time it is drawn for real,
// and its elements find their styles, their text shaped and their boxes laid out the
// way the engine did it before (WebKitGTK took 20-40 ms more to commit and lay out a
// filter's first rows than the same rows drawn again).
//
// The drawing goes into a box of the given size put in the document out of sight:
// hidden (laid out, never painted), out of the flow, contained so that nothing around
// it is laid out again, and inert and hidden from assistive technology, so it takes no
// event, no focus and no place in the page's accessibility tree. It runs as a
// transition, which React does in slices between tasks, and the box leaves the
// document once its content has been laid out.
import { startTransition, useEffect, type ReactNode } from "react";
import { createRoot } from "react-dom/client";

export interface BoxSize {
  width: number;
  height: number;
}

function Drawn({ children, done }: { children: ReactNode; done: () => void }) {
  useEffect(done, [done]);
  return children;
}

export function drawHidden(element: ReactNode, size: BoxSize): void {
  const box = document.createElement("div");
  box.style.cssText =
    `position:fixed;left:0;top:0;width:${size.width}px;height:${size.height}px;` +
    "display:flex;flex-direction:column;visibility:hidden;contain:strict;pointer-events:none;z-index:-1";
  box.inert = true;
  box.setAttribute("aria-hidden", "true");
  document.body.append(box);
  const root = createRoot(box);
  const done = (): void =>
    void setTimeout(() => {
      // Laid out whole before it goes, whatever the drawing read of its boxes.
      void box.offsetHeight;
      root.unmount();
      box.remove();
    }, 0);
  startTransition(() => root.render(<Drawn done={done}>{element}</Drawn>));
}
