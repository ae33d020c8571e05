// The footer bar: the key hints of the current mode, the keep-open toggle at its
// right end, and a handle that moves the window.
import { useRef, useState, type MouseEvent } from "react";
import { Pin } from "lucide-react";
import { invoke } from "../../panel/bridge";
import { cn } from "../../panel/cn";
import { FOOTER_BAR_CLASS, KeyCombo } from "../../panel/widgets";
import type { Hint, HintWidth } from "./hints";

// Each hint shows from its width of the bar on (container queries on the bar).
const WIDTH_CLASS: Readonly<Record<HintWidth, string>> = {
  tiny: "hidden @min-[16.75rem]:inline-flex",
  minor: "hidden @min-[21.875rem]:inline-flex",
  mid: "hidden @min-[23rem]:inline-flex",
  wide: "hidden @min-[26.875rem]:inline-flex",
  wider: "hidden @min-[30.625rem]:inline-flex",
  widest: "hidden @min-[33.5rem]:inline-flex",
};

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

export function Footer({ hints, keptOpen, onKeepOpen }: FooterProps) {
  const [grabbing, setGrabbing] = useState(false);
  const timer = useRef<number | undefined>(undefined);
  const onMouseDown = (e: MouseEvent<HTMLDivElement>) => {
    if (e.button !== 0 || (e.target as Element).closest("button")) return;
    e.preventDefault();
    invoke("plugin:window|start_dragging").catch(() => {});
    setGrabbing(true);
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => setGrabbing(false), GRAB_MS);
  };
  return (
    <div className="@container">
      <div
        className={cn(FOOTER_BAR_CLASS, "flex-nowrap py-1", grabbing ? "cursor-grabbing" : "cursor-grab")}
        data-footer=""
        onMouseDown={onMouseDown}
      >
        <div className="flex min-w-0 flex-1 items-center gap-x-2.5 overflow-hidden" aria-hidden>
          {hints.map((hint, i) => (
            <span
              key={`${hint.keys}-${i}`}
              data-hint={hint.label}
              className={cn(
                "shrink-0 items-center gap-1 whitespace-nowrap",
                hint.width ? WIDTH_CLASS[hint.width] : "inline-flex",
                hint.warn && "text-warn",
              )}
            >
              <KeyCombo combo={hint.keys} />
              {hint.label}
            </span>
          ))}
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
    </div>
  );
}
