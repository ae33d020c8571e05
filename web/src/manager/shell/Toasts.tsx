// The manager's toasts, bottom right. Each one is drawn whole, one above the other
// (never stacked behind the newest, to come back when it goes), beneath a dialog's
// backdrop. The page's frame ends above the highest toast (--toast-room), so the
// toasts sit on a band of their own and no control is ever under one; how many show
// at once depends on the window's height, so the band leaves the views most of it.
import { useEffect, useState } from "react";
import { Toaster } from "sonner";

// Under the dialogs' backdrop (z-40): a dialog dims the toasts with the rest.
const TOASTS_Z = 30;
// Toasts drawn at once (the newest; an older one shows again when a newer goes): one
// for each TOAST_ROW_PX of window height, between one and TOASTS_SHOWN_MOST.
const TOASTS_SHOWN_MOST = 3;
const TOAST_ROW_PX = 200;

function toastsShown(windowHeight: number): number {
  return Math.max(1, Math.min(TOASTS_SHOWN_MOST, Math.floor(windowHeight / TOAST_ROW_PX)));
}

function useToastsShown(): number {
  const [shown, setShown] = useState(() => toastsShown(window.innerHeight));
  useEffect(() => {
    const onResize = () => setShown(toastsShown(window.innerHeight));
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return shown;
}

// The space between two toasts, and the name of their region (the toaster's own).
const TOAST_GAP = 14;
const TOASTS_LABEL = "Notifications";

// Sets --toast-room on the document: the height the toasts shown take at the window's
// bottom, 0 without toasts. Worked out from their heights, not from where they are
// drawn, so a toast still sliding into place counts where it will stop.
function useToastRoom(): void {
  useEffect(() => {
    const root = document.documentElement;
    let frame = 0;
    const measure = () => {
      frame = 0;
      const list = document.querySelector<HTMLElement>("[data-sonner-toaster]");
      const shown = [...(list?.querySelectorAll<HTMLElement>("[data-sonner-toast]") ?? [])].filter(
        (t) => t.dataset.removed !== "true" && t.dataset.visible !== "false",
      );
      let room = 0;
      if (list && shown.length > 0) {
        const below = window.innerHeight - list.getBoundingClientRect().bottom;
        // Each toast also takes the gap above it (the toaster keeps the pointer over a
        // toast there), the highest one too.
        room = below + shown.reduce((sum, t) => sum + t.offsetHeight + TOAST_GAP + 1, 0);
      }
      root.style.setProperty("--toast-room", `${Math.ceil(room)}px`);
    };
    const later = () => {
      if (!frame) frame = requestAnimationFrame(measure);
    };
    // The toaster's own region is there from the start; toasts come and go inside it.
    const region = document.querySelector(`section[aria-label^="${TOASTS_LABEL}"]`) ?? document.body;
    const seen = new MutationObserver(later);
    seen.observe(region, { subtree: true, childList: true, attributes: true, characterData: true });
    window.addEventListener("resize", later);
    later();
    return () => {
      seen.disconnect();
      window.removeEventListener("resize", later);
      if (frame) cancelAnimationFrame(frame);
    };
  }, []);
}

export function Toasts({ theme }: { theme: "light" | "dark" | "system" }) {
  useToastRoom();
  const shown = useToastsShown();
  return <Toaster position="bottom-right" theme={theme} expand gap={TOAST_GAP} containerAriaLabel={TOASTS_LABEL} visibleToasts={shown} style={{ zIndex: TOASTS_Z }} />;
}
