// The actions panel's numbered items for a prompt.
import type { Snippet } from "../../core/types";

export type ActionId = "paste" | "copy" | "pin" | "edit" | "delete";

export interface ActionItem {
  id: ActionId;
  label: string;
  danger?: boolean;
}

export const PIN_LIMIT = 5;
export const PIN_LIMIT_ALERT = "Max 5 pins — unpin something first";

// `withoutClipboard`: the clipboard is empty, the prompt uses it and asks nothing.
export function actionItems(s: Snippet, withoutClipboard: boolean, armed: boolean): ActionItem[] {
  const paste = withoutClipboard
    ? s.autoEnter
      ? "Enter without clipboard"
      : "Paste without clipboard"
    : s.autoEnter
      ? "Paste and enter"
      : "Paste";
  return [
    { id: "paste", label: paste },
    { id: "copy", label: withoutClipboard ? "Copy without clipboard" : "Copy only" },
    { id: "pin", label: s.pinned ? "Unpin" : "Pin" },
    { id: "edit", label: "Edit in manager" },
    { id: "delete", label: armed ? "Really delete?" : "Delete", danger: armed },
  ];
}
