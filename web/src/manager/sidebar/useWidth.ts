// The sidebar's width: dragged on its right edge or set with the arrow keys, kept in
// local storage, and clamped against the window whenever it resizes.
import { useCallback, useEffect, useRef, useState } from "react";
import type { KeyboardEvent as ReactKeyboardEvent, PointerEvent as ReactPointerEvent } from "react";
import { sidebarWidth } from "../../core";
import { clearSidebarWidth, readSidebarWidth, writeSidebarWidth } from "../../panel";

// One arrow press; with Shift four of them.
export const WIDTH_STEP_PX = 16;
export const WIDTH_BIG_STEP_PX = 64;
// Below this many root font sizes the filter drops its hint.
export const NARROW_REM = 16;

function rootPx(): number {
  const px = Number.parseFloat(getComputedStyle(document.documentElement).fontSize);
  return Number.isFinite(px) && px > 0 ? px : 16;
}

// clamp(13 rem, 28 % of the window, 20 rem).
export function defaultWidth(windowWidth: number, r: number): number {
  return Math.round(Math.min(20 * r, Math.max(13 * r, 0.28 * windowWidth)));
}

function measure(stored: string | number | null) {
  const r = rootPx();
  const w = window.innerWidth;
  const bounds = sidebarWidth(stored, w, r);
  const width = bounds.width ?? Math.min(bounds.max, Math.max(bounds.min, defaultWidth(w, r)));
  return { width, min: bounds.min, max: bounds.max, narrow: width < NARROW_REM * r };
}

export function useWidth() {
  const [stored, setStored] = useState<string | number | null>(readSidebarWidth);
  const [live, setLive] = useState<number | null>(null);
  const [, setWindowWidth] = useState(() => window.innerWidth);
  const drag = useRef<{ x: number; width: number } | null>(null);

  useEffect(() => {
    const onResize = (): void => setWindowWidth(window.innerWidth);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);

  const current = measure(live ?? stored);

  const store = useCallback((px: number) => {
    const { width } = measure(px);
    writeSidebarWidth(width);
    setStored(width);
    setLive(null);
  }, []);

  const onPointerDown = (event: ReactPointerEvent<HTMLElement>): void => {
    if (event.button !== 0) return;
    event.currentTarget.setPointerCapture(event.pointerId);
    drag.current = { x: event.clientX, width: current.width };
  };
  const onPointerMove = (event: ReactPointerEvent<HTMLElement>): void => {
    const d = drag.current;
    if (d) setLive(d.width + event.clientX - d.x);
  };
  const onPointerUp = (event: ReactPointerEvent<HTMLElement>): void => {
    const d = drag.current;
    if (!d) return;
    drag.current = null;
    store(d.width + event.clientX - d.x);
  };
  const onLostPointerCapture = (): void => {
    if (!drag.current) return;
    drag.current = null;
    store(current.width);
  };
  const onDoubleClick = (): void => {
    clearSidebarWidth();
    setStored(null);
    setLive(null);
  };
  const onKeyDown = (event: ReactKeyboardEvent<HTMLElement>): void => {
    const step = event.shiftKey ? WIDTH_BIG_STEP_PX : WIDTH_STEP_PX;
    let next: number | null = null;
    if (event.key === "ArrowLeft") next = current.width - step;
    else if (event.key === "ArrowRight") next = current.width + step;
    else if (event.key === "Home") next = current.min;
    else if (event.key === "End") next = current.max;
    if (next === null) return;
    event.preventDefault();
    store(next);
  };

  return {
    ...current,
    handle: { onPointerDown, onPointerMove, onPointerUp, onLostPointerCapture, onDoubleClick, onKeyDown },
  };
}
