// The key hints of the footer bar for what the popup shows, and the sentence the
// status region reads out. Pure: the page describes its mode, these say the words.
import { plural } from "../../core/settings";

// A hint may be dropped when the bar is short (unmarked hints stay while anything
// marked can go). The marks name the order in which hints give way, widest first.
export type HintWidth = "tiny" | "minor" | "mid" | "wide" | "wider" | "widest";

// The order in which marked hints give way: the one that needs the widest bar first.
const DROP_ORDER: readonly HintWidth[] = ["widest", "wider", "wide", "mid", "minor", "tiny"];

export interface Hint {
  keys: string;
  label: string;
  width?: HintWidth | undefined;
  warn?: boolean | undefined;
}

export type FooterMode =
  | { mode: "actions"; armed: boolean; count: number }
  | { mode: "fill"; verb: string; empty: number; entersSends: boolean; paste: boolean }
  | { mode: "new" }
  | { mode: "viewer"; failed: boolean; scrolls: boolean }
  | { mode: "failed" }
  | { mode: "header"; folded: boolean }
  | { mode: "empty"; clipboardEmpty: boolean }
  | { mode: "noClipboard"; autoEnter: boolean }
  | { mode: "preview"; scrolls: boolean }
  | { mode: "list"; autoEnter: boolean; keptOpen: boolean; clipboardKey: boolean };

// Which hints show whole on a bar `room` pixels wide, given each hint's own width and
// the gap between two hints. Marked hints give way in DROP_ORDER, a later one before an
// earlier one of the same mark; then unmarked ones from the end, the last hint (Esc,
// Ctrl K) last of all, so that what shows is always whole.
export function fitHints(hints: readonly Hint[], widths: readonly number[], room: number, gap: number): boolean[] {
  const shown = hints.map(() => true);
  const total = () => {
    let sum = 0;
    let count = 0;
    for (let i = 0; i < hints.length; i++) if (shown[i]) {
      sum += widths[i] ?? 0;
      count++;
    }
    return sum + gap * Math.max(0, count - 1);
  };
  const rank = (i: number) => {
    const w = hints[i]!.width;
    if (w) return DROP_ORDER.indexOf(w);
    return DROP_ORDER.length + (i === hints.length - 1 ? 1 : 0);
  };
  const order = hints.map((_, i) => i).sort((a, b) => rank(a) - rank(b) || b - a);
  for (const i of order) {
    if (total() <= room) break;
    shown[i] = false;
  }
  return shown;
}

const h = (keys: string, label: string, width?: HintWidth, warn?: boolean): Hint => ({ keys, label, width, warn });

// `errorShown`: an error notice is up, so Esc dismisses it rather than closing.
export function footerHints(m: FooterMode, errorShown: boolean): Hint[] {
  const esc = (width?: HintWidth) => h("Esc", errorShown ? "dismiss" : "close", width);
  switch (m.mode) {
    case "actions":
      return m.armed ? [h("↵", "delete"), h("Esc", "cancel")] : [h("↵", "run"), h(`1-${m.count}`, "pick"), h("Esc", "back")];
    case "fill": {
      const emptyWords = `${m.verb} with ${plural(m.empty, "field")} empty`;
      const warned = m.entersSends && m.empty > 0;
      const out = [m.entersSends ? (m.empty > 0 ? h("↵", emptyWords, undefined, true) : h("↵", m.verb)) : h("↵", "next field")];
      if (m.paste) out.push(h("Ctrl ↵", "copy", warned ? "minor" : undefined));
      out.push(h("⇧ ↵", "newline", warned ? "wider" : "minor"));
      out.push(h("Esc", "back", warned ? "tiny" : undefined));
      return out;
    }
    case "new":
      return [h("↵", "save"), h("Esc", "back")];
    case "viewer": {
      const out: Hint[] = [];
      if (m.failed) out.push(h("Ctrl V", "in the target", "tiny"));
      if (m.scrolls) {
        out.push(h("↑ ↓", "scroll", m.failed ? "minor" : undefined));
        out.push(h("PgUp PgDn", "page", m.failed ? "wider" : "wide"));
      }
      if (!m.failed) out.push(h("Ctrl N", "new prompt", "minor"));
      out.push(h("Esc ↵", "back"));
      return out;
    }
    case "failed":
      return [h("Ctrl V", "in the target", "tiny"), h("↵ Esc", "dismiss")];
    case "header":
      return [m.folded ? h("→ ↵", "unfold") : h("← ↵", "fold"), h("↑ ↓", "move", "minor"), esc()];
    case "empty":
      return m.clipboardEmpty ? [esc()] : [h("Ctrl N", "new prompt"), esc()];
    case "noClipboard":
      return [
        h("↵", m.autoEnter ? "enter without clipboard" : "paste without clipboard", undefined, true),
        h("Ctrl ↵", "copy", "minor"),
        h("Tab", "actions", "wider"),
        h("→", "preview", "wider"),
        esc("tiny"),
      ];
    case "preview": {
      const out = [h("↵", "paste")];
      if (m.scrolls) out.push(h("PgUp PgDn", "scroll"));
      out.push(h("←", "back"), esc(m.scrolls ? "minor" : undefined));
      return out;
    }
    case "list": {
      const busy = m.autoEnter || m.keptOpen;
      const out = [
        h("↵", m.autoEnter ? "paste and enter" : "paste"),
        h("Ctrl ↵", "copy", m.autoEnter ? "minor" : undefined),
        h("Tab", "actions", busy ? "wider" : "minor"),
        h("→", "preview", busy ? "widest" : "mid"),
      ];
      if (!busy) {
        out.push(h("←", "fold", "wide"));
        if (m.clipboardKey) out.push(h("Ctrl ↓", "clipboard", "widest"));
      }
      out.push(m.keptOpen && !errorShown ? h("Ctrl K", "kept open") : esc());
      return out;
    }
  }
}

export type StatusMode =
  | { mode: "actions"; title: string; armed: boolean }
  | { mode: "fill"; fields: number; title: string }
  | { mode: "new" }
  | { mode: "viewer"; lines: number }
  | { mode: "header"; name: string; folded: boolean; count: number }
  | { mode: "list"; rows: number; query: boolean; keptOpen: boolean; folded: number; emptyText: string };

export function statusText(m: StatusMode): string {
  switch (m.mode) {
    case "actions":
      return m.armed ? `Really delete ${m.title}? Enter deletes it, Escape cancels` : `Actions for ${m.title}`;
    case "fill":
      return `Fill in ${plural(m.fields, "field")} for ${m.title}`;
    case "new":
      return "New prompt from clipboard";
    case "viewer":
      return `Clipboard, ${plural(m.lines, "line")}`;
    case "header":
      return [m.name, m.folded ? "folded" : "open", plural(m.count, "prompt")].join(", ");
    case "list":
      // With everything folded the list is not empty: it still shows its headers.
      if (m.rows === 0 && m.folded === 0) return m.emptyText;
      if (m.keptOpen && !m.query) return `Kept open, ${plural(m.rows, "prompt")}`;
      if (m.query) return m.rows === 1 ? "1 prompt matches" : `${m.rows} prompts match`;
      if (m.folded > 0) return `${plural(m.rows, "prompt")}, ${plural(m.folded, "section")} folded`;
      return plural(m.rows, "prompt");
  }
}

export const EMPTY_LIBRARY_TEXT =
  "No prompts yet — copy some text and press Ctrl+N to save it as one, or choose Open Vellumo in the tray icon's menu to open the manager";

// What an empty list says.
export function emptyListText(libraryEmpty: boolean, hasTerms: boolean, clipboardEmpty: boolean): string {
  if (libraryEmpty) return EMPTY_LIBRARY_TEXT;
  if (hasTerms) return "No matches — #tag, @pack and >group terms narrow the list; remove one to widen it";
  if (clipboardEmpty) return "No matches";
  return "No matches — Ctrl+N saves the clipboard as a new prompt";
}
