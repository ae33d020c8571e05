// Dragging a prompt onto a pack or a group in the packs view. A press becomes a drag
// only when it is held for DRAG_HOLD_MS without moving more than DRAG_SLOP_PX, so a
// click never drags and a quick flick of the pointer is still a click.
import { useCallback, useEffect, useRef, useState } from "react";
import type { PointerEvent as ReactPointerEvent } from "react";
import type { Snippet } from "../../core";
import type { ManagerContext } from "../store/context";
import { showSuccess } from "../store/toasts";
import { packOf } from "./model";

// A press held this long starts a drag: longer than a click, short enough to feel direct.
export const DRAG_HOLD_MS = 180;
// Moving farther than this before the hold ends means the user is not dragging.
export const DRAG_SLOP_PX = 6;
// The ghost sits up and to the left of the pointer so the drop target stays visible.
export const GHOST_DX = -12;
export const GHOST_DY = -14;

export interface Dragging {
  id: string;
  pack: string;
  group: string;
  title: string;
  width: number;
}

export interface DropTarget {
  pack: string;
  group: string;
}

// The pack and group under a point, from the rows and blocks that carry them.
function targetAt(x: number, y: number): DropTarget | null {
  const el = document.elementFromPoint(x, y)?.closest<HTMLElement>("[data-drop-pack]");
  if (!el) return null;
  return { pack: el.dataset.dropPack ?? "", group: el.dataset.dropGroup ?? "" };
}

export function useDrag(ctx: ManagerContext, enabled: boolean) {
  const [dragging, setDragging] = useState<Dragging | null>(null);
  const [target, setTarget] = useState<DropTarget | null>(null);
  const [pointer, setPointer] = useState<{ x: number; y: number } | null>(null);
  const latest = useRef(ctx);
  latest.current = ctx;
  const press = useRef<{ x: number; y: number; timer: ReturnType<typeof setTimeout>; id: number } | null>(null);
  // The click that follows a drag in which the pointer moved is not a click.
  const swallowClick = useRef(false);
  const moved = useRef(false);
  const draggingRef = useRef<Dragging | null>(null);
  const targetRef = useRef<DropTarget | null>(null);

  const cancelPress = useCallback(() => {
    if (press.current) clearTimeout(press.current.timer);
    press.current = null;
  }, []);

  const stop = useCallback(() => {
    cancelPress();
    draggingRef.current = null;
    targetRef.current = null;
    setDragging(null);
    setTarget(null);
    setPointer(null);
  }, [cancelPress]);

  const validTarget = (t: DropTarget | null, d: Dragging): DropTarget | null => {
    if (!t) return null;
    if (latest.current.isLocked(t.pack)) return null;
    if (t.pack === d.pack && t.group === d.group) return null;
    return t;
  };

  const onPointerDown = useCallback(
    (event: ReactPointerEvent<HTMLElement>, prompt: Snippet) => {
      if (!enabled || event.button !== 0) return;
      cancelPress();
      const row = event.currentTarget;
      const x = event.clientX;
      const y = event.clientY;
      const timer = setTimeout(() => {
        press.current = null;
        moved.current = false;
        const d: Dragging = {
          id: prompt.id,
          pack: packOf(prompt),
          group: prompt.group ?? "",
          title: prompt.title || "(untitled)",
          width: Math.round(row.getBoundingClientRect().width),
        };
        draggingRef.current = d;
        setDragging(d);
        setPointer({ x, y });
      }, DRAG_HOLD_MS);
      press.current = { x, y, timer, id: event.pointerId };
    },
    [enabled, cancelPress],
  );

  // Before the hold ends: moving too far or leaving the row cancels it.
  const onPointerMoveRow = useCallback(
    (event: ReactPointerEvent<HTMLElement>) => {
      const p = press.current;
      if (p && Math.hypot(event.clientX - p.x, event.clientY - p.y) > DRAG_SLOP_PX) cancelPress();
    },
    [cancelPress],
  );

  useEffect(() => {
    const onMove = (event: PointerEvent): void => {
      const d = draggingRef.current;
      if (!d) return;
      moved.current = true;
      setPointer({ x: event.clientX, y: event.clientY });
      const t = validTarget(targetAt(event.clientX, event.clientY), d);
      targetRef.current = t;
      setTarget(t);
    };
    const onUp = (event: PointerEvent): void => {
      cancelPress();
      const d = draggingRef.current;
      if (!d || event.button !== 0) return;
      const t = validTarget(targetAt(event.clientX, event.clientY), d);
      if (moved.current) swallowClick.current = true;
      stop();
      if (!t) return;
      void latest.current
        .persist((list) => list.map((s) => (s.id === d.id ? { ...s, pack: t.pack, group: t.group } : s)))
        .then(() => {
          showSuccess(
            t.group ? `Moved "${d.title}" to "${t.pack}" › "${t.group}"` : `Moved "${d.title}" to "${t.pack}"`,
          );
        }, () => {});
    };
    // Escape is caught before anything else sees it.
    const onKey = (event: KeyboardEvent): void => {
      if (event.key !== "Escape" || !draggingRef.current) return;
      event.preventDefault();
      event.stopPropagation();
      stop();
    };
    const onBlur = (): void => stop();
    // Only the click of the drag's own release is swallowed: a drop on another row
    // leaves that click to their common parent, so the next press, wherever it lands,
    // ends the swallowing.
    const onPress = (): void => {
      swallowClick.current = false;
    };
    window.addEventListener("pointerdown", onPress, true);
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", stop);
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("blur", onBlur);
    return () => {
      window.removeEventListener("pointerdown", onPress, true);
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", stop);
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("blur", onBlur);
    };
  }, [stop, cancelPress]);

  // True once for the click that ends a drag.
  const takeSwallowedClick = useCallback((): boolean => {
    const s = swallowClick.current;
    swallowClick.current = false;
    return s;
  }, []);

  return {
    dragging,
    target,
    pointer,
    onPointerDown,
    onPointerMoveRow,
    onPointerLeaveRow: cancelPress,
    takeSwallowedClick,
  };
}

export type DragModel = ReturnType<typeof useDrag>;
