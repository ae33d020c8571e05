// Draws a tree of components once where nothing shows: into an element never put in
// the document, then lets it go. A view drawn this way in spare time is drawn by
// compiled code the first time it is drawn for real. Nothing is laid out or painted,
// no id reaches the document, and the drawing runs as a transition, which React does
// in slices between tasks.
import { startTransition, useEffect, type ReactNode } from "react";
import { createRoot } from "react-dom/client";

function Drawn({ children, done }: { children: ReactNode; done: () => void }) {
  useEffect(done, [done]);
  return children;
}

export function drawDetached(element: ReactNode): void {
  const root = createRoot(document.createElement("div"));
  const done = (): void => void setTimeout(() => root.unmount(), 0);
  startTransition(() => root.render(<Drawn done={done}>{element}</Drawn>));
}
