// The manager's toasts, bottom right. Each one is drawn whole, one above the other
// (never stacked behind the newest, to come back when it goes), beneath a dialog's
// backdrop, and the views that scroll end with as much room as the toasts take, so
// nothing they cover is out of reach.
import { useEffect } from "react";
import { Toaster } from "sonner";

// Under the dialogs' backdrop (z-40): a dialog dims the toasts with the rest.
const TOASTS_Z = 30;
// Toasts drawn at once; a newer one beyond that waits until one goes.
const TOASTS_SHOWN = 5;

// Sets --toast-room on the document: the height from the top of the highest toast
// shown to the window's bottom, 0 without toasts.
function useToastRoom(): void {
  useEffect(() => {
    const root = document.documentElement;
    let frame = 0;
    const measure = () => {
      frame = 0;
      let top = window.innerHeight;
      for (const t of document.querySelectorAll<HTMLElement>("[data-sonner-toast]")) {
        if (t.dataset.removed === "true" || t.dataset.visible === "false") continue;
        top = Math.min(top, t.getBoundingClientRect().top);
      }
      root.style.setProperty("--toast-room", `${Math.ceil(window.innerHeight - top)}px`);
    };
    const later = () => {
      if (!frame) frame = requestAnimationFrame(measure);
    };
    const seen = new MutationObserver(later);
    seen.observe(document.body, { subtree: true, childList: true, attributeFilter: ["data-removed", "data-mounted", "data-visible"] });
    // A toast's place settles when its slide ends.
    document.addEventListener("transitionend", later, true);
    window.addEventListener("resize", later);
    return () => {
      seen.disconnect();
      document.removeEventListener("transitionend", later, true);
      window.removeEventListener("resize", later);
      if (frame) cancelAnimationFrame(frame);
    };
  }, []);
}

export function Toasts({ theme }: { theme: "light" | "dark" | "system" }) {
  useToastRoom();
  return <Toaster position="bottom-right" theme={theme} expand visibleToasts={TOASTS_SHOWN} style={{ zIndex: TOASTS_Z }} />;
}
