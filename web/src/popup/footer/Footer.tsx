// The footer bar: the key hints of the current mode, the keep-open toggle at its
// right end, and a handle that moves the window.
import { useLayoutEffect, useRef, useState, type MouseEvent } from "react";
import { Pin } from "lucide-react";
import { invoke } from "../../panel/bridge";
import { cn } from "../../panel/cn";
import { FOOTER_BAR_CLASS, KeyCombo } from "../../panel/widgets";
import { fitHints, type Hint } from "./hints";

// The grabbing cursor stays this long after a press starts a window drag.
const GRAB_MS = 260;

export const KEEP_OPEN_OFF_TIP = "Keep open: stays up beside your work and pastes into the last window you used (Ctrl+K)";
export const KEEP_OPEN_ON_TIP =
  "Kept open: pastes go to the last window you used. Drag this bar to move it; Ctrl+K or Esc ends it";

export interface FooterProps {
  hints: readonly Hint[];
  keptOpen: boolean;
  onKeepOpen(): void;
}

const HINT_CLASS = "inline-flex shrink-0 items-center gap-1 whitespace-nowrap";

function HintBody({ hint }: { hint: Hint }) {
  return (
    <>
      <KeyCombo combo={hint.keys} />
      {hint.label}
    </>
  );
}

const signature = (hints: readonly Hint[]) => hints.map((h) => `${h.keys}\u0000${h.label}\u0000${h.width ?? ""}`).join("\u0001");

// Which hints fit the bar, measured in the fonts the page draws with: every hint is laid
// out once in a row nobody sees, and the bar shows those that fit whole. Measured again
// when the hints or the bar's width change, not at every render.
function useFittingHints(hints: readonly Hint[]) {
  const row = useRef<HTMLDivElement | null>(null);
  const measure = useRef<HTMLDivElement | null>(null);
  const sig = signature(hints);
  const [fit, setFit] = useState<{ sig: string; shown: boolean[] } | null>(null);
  const latest = useRef({ hints, sig });
  latest.current = { hints, sig };

  useLayoutEffect(() => {
    const el = row.current;
    const probe = measure.current;
    if (!el || !probe) return;
    const run = () => {
      const { hints: now, sig: nowSig } = latest.current;
      const widths = [...probe.children].map((c) => c.getBoundingClientRect().width);
      const gap = Number.parseFloat(getComputedStyle(el).columnGap) || 0;
      const shown = fitHints(now, widths, el.clientWidth, gap);
      setFit((old) => (old && old.sig === nowSig && old.shown.every((v, i) => v === shown[i]) ? old : { sig: nowSig, shown }));
    };
    run();
    const observer = new ResizeObserver(run);
    observer.observe(el);
    return () => observer.disconnect();
  }, [sig]);

  const shown = fit && fit.sig === sig ? fit.shown : hints.map(() => true);
  return { row, measure, shown };
}

export function Footer({ hints, keptOpen, onKeepOpen }: FooterProps) {
  const [grabbing, setGrabbing] = useState(false);
  const timer = useRef<number | undefined>(undefined);
  const { row, measure, shown } = useFittingHints(hints);
  const onMouseDown = (e: MouseEvent<HTMLDivElement>) => {
    if (e.button !== 0 || (e.target as Element).closest("button")) return;
    e.preventDefault();
    invoke("plugin:window|start_dragging").catch(() => {});
    setGrabbing(true);
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => setGrabbing(false), GRAB_MS);
  };
  return (
    <div className="relative">
      <div
        className={cn(FOOTER_BAR_CLASS, "flex-nowrap py-1", grabbing ? "cursor-grabbing" : "cursor-grab")}
        data-footer=""
        onMouseDown={onMouseDown}
      >
        <div ref={row} className="flex min-w-0 flex-1 items-center gap-x-2.5 overflow-hidden" aria-hidden>
          {hints.map((hint, i) =>
            shown[i] ? (
              <span key={`${hint.keys}-${i}`} data-hint={hint.label} className={cn(HINT_CLASS, hint.warn && "text-warn")}>
                <HintBody hint={hint} />
              </span>
            ) : null,
          )}
        </div>
        <button
          type="button"
          aria-label="Keep open (Ctrl K)"
          aria-pressed={keptOpen}
          title={keptOpen ? KEEP_OPEN_ON_TIP : KEEP_OPEN_OFF_TIP}
          className={cn(
            "inline-flex size-6 shrink-0 cursor-pointer items-center justify-center rounded-sm hover:bg-hover hover:text-foreground",
            keptOpen ? "text-primary" : "text-muted-foreground",
          )}
          onMouseDown={(e) => e.preventDefault()}
          onClick={onKeepOpen}
        >
          <Pin aria-hidden className="size-3.5" fill={keptOpen ? "currentColor" : "none"} />
        </button>
      </div>
      {/* Every hint at its own width, for the measure above; never seen. */}
      <div
        ref={measure}
        aria-hidden
        className="pointer-events-none invisible absolute left-0 top-0 flex text-micro"
        data-hint-measure=""
      >
        {hints.map((hint, i) => (
          <span key={`${hint.keys}-${i}`} className={HINT_CLASS}>
            <HintBody hint={hint} />
          </span>
        ))}
      </div>
    </div>
  );
}
