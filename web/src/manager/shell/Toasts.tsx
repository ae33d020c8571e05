// The manager's toasts, bottom right, over the right side of the window (never over
// the sidebar), beneath a dialog's backdrop. The right side ends above the highest
// toast (--toast-room on its <main>), so no control there is ever under one, while
// the sidebar keeps its height and its rows their places. The room is no more than
// the right side can spare: when the toasts drawn one above the other would take
// more, they stack behind the newest (each older one a sliver above it, all of them
// drawn while the pointer is over them) and show their first lines only.
import { useEffect, useState, type CSSProperties } from "react";
import { Toaster } from "sonner";

// Under the dialogs' backdrop (z-40): a dialog dims the toasts with the rest.
const TOASTS_Z = 30;
// Toasts drawn at once (the newest; an older one shows again when a newer goes).
const TOASTS_SHOWN_MOST = 3;
// The space between two toasts, and the name of their region (the toaster's own).
const TOAST_GAP = 14;
const TOASTS_LABEL = "Notifications";
// The toasts' width (sonner's own, in root font sizes so that it follows the UI
// scale), never wider than the right side leaves with a margin on each side.
const TOAST_WIDTH_REM = 22.25;
const TOAST_MARGIN_PX = 16;
// The part of the right side's height the toasts may take: the rest stays the view's
// (the editor's fields, an overview's cards).
const ROOM_SHARE = 0.55;
// A stacked toast's text: its first lines, the whole of it while the keyboard's focus
// is in the toast. (Not while the pointer is over it: the text growing under the
// pointer would move the toasts from under it, and back.)
const SHORT_TITLE = "line-clamp-3 group-focus-within/toast:line-clamp-none";

interface Layout {
  // The right side's box; null before it is drawn.
  left: number;
  width: number;
  // Toasts drawn one above the other (false: stacked behind the newest).
  expand: boolean;
}

function toastsShown(list: HTMLElement | null): HTMLElement[] {
  return [...(list?.querySelectorAll<HTMLElement>("[data-sonner-toast]") ?? [])].filter(
    (t) => t.dataset.removed !== "true" && t.dataset.visible !== "false",
  );
}

// Works out where the toasts go and sets --toast-room on the document: the height the
// toasts take at the window's bottom, 0 without toasts. Worked out from their heights,
// not from where they are drawn, so a toast still sliding into place counts where it
// will stop. Runs when toasts come and go and when the window resizes, never per key.
function useToastLayout(): Layout {
  const [layout, setLayout] = useState<Layout>({ left: 0, width: window.innerWidth, expand: true });
  useEffect(() => {
    const root = document.documentElement;
    let frame = 0;
    const measure = () => {
      frame = 0;
      const main = document.querySelector<HTMLElement>("main");
      const box = main?.getBoundingClientRect();
      const list = document.querySelector<HTMLElement>("[data-sonner-toaster]");
      const shown = toastsShown(list);
      let room = 0;
      let expand = true;
      if (list && box && shown.length > 0) {
        const below = window.innerHeight - list.getBoundingClientRect().bottom;
        const heights = shown.map((t) => t.offsetHeight);
        // Each toast also takes the gap above it (the toaster keeps the pointer over a
        // toast there), the highest one too.
        const whole = below + heights.reduce((sum, h) => sum + h + TOAST_GAP + 1, 0);
        // Stacked: the newest (sonner's first) whole, each older one a gap above it.
        const stacked = below + (heights[0] ?? 0) + shown.length * TOAST_GAP + 1;
        expand = whole <= box.height * ROOM_SHARE;
        // As drawn: the pointer over stacked toasts draws them whole as well. A toast
        // taller than the share by itself still gets its room: it never lies over the
        // view.
        room = shown.some((t) => t.dataset.expanded === "true") ? whole : stacked;
      }
      root.style.setProperty("--toast-room", `${Math.ceil(room)}px`);
      const next = { left: box?.left ?? 0, width: box?.width ?? window.innerWidth, expand };
      setLayout((old) => (old.left === next.left && old.width === next.width && old.expand === next.expand ? old : next));
    };
    const later = () => {
      if (!frame) frame = requestAnimationFrame(measure);
    };
    // The toaster's own region is there from the start; toasts come and go inside it.
    const region = document.querySelector(`section[aria-label^="${TOASTS_LABEL}"]`) ?? document.body;
    const seen = new MutationObserver(later);
    seen.observe(region, { subtree: true, childList: true, attributes: true, characterData: true });
    // The right side moves when the sidebar is made wider or narrower.
    const main = document.querySelector("main");
    const sized = new ResizeObserver(later);
    if (main) sized.observe(main);
    window.addEventListener("resize", later);
    later();
    return () => {
      seen.disconnect();
      sized.disconnect();
      window.removeEventListener("resize", later);
      if (frame) cancelAnimationFrame(frame);
    };
  }, []);
  return layout;
}

export function Toasts({ theme }: { theme: "light" | "dark" | "system" }) {
  const { width, expand } = useToastLayout();
  const fits = `${Math.max(0, width - 2 * TOAST_MARGIN_PX)}px`;
  // Sonner lays a narrow window's toasts across its whole width: here they keep to the
  // right side at every width.
  const style = {
    zIndex: TOASTS_Z,
    "--width": `min(${TOAST_WIDTH_REM}rem, ${fits})`,
    width: `min(${TOAST_WIDTH_REM}rem, ${fits})`,
    left: "auto",
  } as CSSProperties;
  return (
    <Toaster
      position="bottom-right"
      theme={theme}
      expand={expand}
      gap={TOAST_GAP}
      offset={{ right: TOAST_MARGIN_PX, bottom: TOAST_MARGIN_PX }}
      mobileOffset={{ left: 0, right: TOAST_MARGIN_PX, bottom: TOAST_MARGIN_PX }}
      containerAriaLabel={TOASTS_LABEL}
      visibleToasts={TOASTS_SHOWN_MOST}
      style={style}
      // Sonner's sizes in root font sizes, so the text follows the UI scale.
      toastOptions={{
        // A little less padding than the toaster's own 16 px: two notices fit beside
        // the view of the smallest window.
        style: { fontSize: "0.8125rem", padding: "0.75rem 1rem" },
        actionButtonStyle: { fontSize: "0.75rem", height: "1.5rem" },
        classNames: { toast: "group/toast", title: expand ? "" : SHORT_TITLE },
      }}
    />
  );
}
