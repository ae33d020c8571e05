// The page-wide keys: Ctrl+Z runs the latest undo, Ctrl+N makes a new prompt, Escape
// steps back out of the current view. Keys that went to a text field are the field's.
import { useEffect, useRef } from "react";
import { DEFAULT_PACK_NAME } from "../../panel";
import type { ManagerContext } from "../store/context";
import { runLatestUndo } from "../store/toasts";

export function isTyping(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || target.isContentEditable;
}

// A dialog or a menu is open somewhere on the page.
export function overlayOpen(): boolean {
  return document.querySelector('[role="dialog"], [role="alertdialog"], [role="menu"]') !== null;
}

export function useShortcuts(ctx: ManagerContext): void {
  const latest = useRef(ctx);
  latest.current = ctx;
  useEffect(() => {
    const onKey = (event: KeyboardEvent): void => {
      if (event.isComposing) return;
      const typing = isTyping(event.target);
      const c = latest.current;
      const plainCtrl = event.ctrlKey && !event.shiftKey && !event.altKey;
      if (plainCtrl && event.key.toLowerCase() === "z" && !typing) {
        if (runLatestUndo()) event.preventDefault();
        return;
      }
      if (plainCtrl && event.key.toLowerCase() === "n" && !typing && !overlayOpen()) {
        event.preventDefault();
        const focus = c.view.kind === "overview" ? c.view.focus : undefined;
        void c.newPrompt(focus ? { pack: focus.pack, group: focus.group } : {});
        return;
      }
      if (event.key !== "Escape" || typing || event.defaultPrevented) return;
      if (c.settingsOpen) {
        c.showSettings(false);
        return;
      }
      if (overlayOpen()) return;
      if (c.view.kind === "overview") {
        if (c.view.focus.group !== undefined) c.openOverview({ pack: c.view.focus.pack });
        return;
      }
      if (c.view.kind !== "prompt") return;
      if (!c.grouped) {
        c.openAll();
        return;
      }
      const active = c.snippets.find((s) => s.id === c.activeId);
      if (!active) return;
      const pack = active.pack || DEFAULT_PACK_NAME;
      c.openOverview(active.group ? { pack, group: active.group } : { pack });
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);
}
