// The clipboard as the pages show it: line counts, the viewer's lines, one-line
// previews, the first and last lines of a long text, and a title proposed from it.
import { revealControls } from "./hidden";
import { collapseWhitespace, cutUnits, isBlank, isWhitespace, normalizeLineEnds, trim, trimEnd } from "./text";

// The viewer shows this many lines at most and says how many it left out.
export const CLIPBOARD_LINES = 400;
// A one-line preview (and each end of a long text) is cut to this many units.
export const CLIPBOARD_PREVIEW = 240;
// Tab stops of the clipboard viewer.
export const TAB_WIDTH = 4;
// A title proposed from the clipboard fits the list row.
export const TITLE_LIMIT = 40;
export const EMPTY_CLIPBOARD = "(clipboard is empty)";

// A limit of 0 counts as absent.
const or = (n: number | null | undefined, fallback: number): number => (n ? n : fallback);

function withoutTrailingBreaks(text: string): string {
  return normalizeLineEnds(text ?? "").replace(/\n+$/, "");
}

export function lineCount(text: string): number {
  const body = withoutTrailingBreaks(text);
  if (body === "") return 0;
  let lines = 1;
  for (let i = body.indexOf("\n"); i >= 0; i = body.indexOf("\n", i + 1)) lines++;
  return lines;
}

export function clipboardLines(text: string, limit?: number): { lines: string[]; total: number } {
  const body = withoutTrailingBreaks(text);
  if (isBlank(body)) return { lines: [], total: 0 };
  const all = body.split("\n");
  return { lines: all.slice(0, or(limit, CLIPBOARD_LINES)).map(revealControls), total: all.length };
}

function clipOneLine(text: string, n: number): string {
  const line = revealControls(trim(collapseWhitespace(text)));
  if (line.length <= n) return line;
  return `${trimEnd(cutUnits(line, n))}…`;
}

export function clipboardPreview(text: string, limit?: number): string {
  return clipOneLine(text ?? "", or(limit, CLIPBOARD_PREVIEW)) || EMPTY_CLIPBOARD;
}

export interface ClipboardEnds {
  head: string;
  tail: string;
  between: number;
  total: number;
}

export function clipboardEnds(text: string, limit?: number): ClipboardEnds | null {
  const n = or(limit, CLIPBOARD_PREVIEW);
  const lines = normalizeLineEnds(text ?? "").split("\n");
  const first = lines.findIndex((l) => !isBlank(l));
  const last = lines.findLastIndex((l) => !isBlank(l));
  if (first < 0 || first === last) return null;
  return {
    head: clipOneLine(lines[first]!, n),
    tail: clipOneLine(lines[last]!, n),
    between: last - first - 1,
    total: lineCount(text),
  };
}

export function indentColumns(line: string, tabWidth?: number): number {
  const w = or(tabWidth, TAB_WIDTH);
  let col = 0;
  for (const ch of line ?? "") {
    if (ch === " ") col++;
    else if (ch === "\t") col += w - (col % w);
    else break;
  }
  return col;
}

export type RowIcon = "clipboard-empty" | "pin" | "asks" | "clipboard" | "plain";

export interface RowIconInput {
  pinned?: boolean;
  asks?: boolean;
  clip?: boolean;
}

export function rowIcon(row: RowIconInput, clipboardEmpty: boolean, inPinnedSection: boolean): RowIcon {
  if (clipboardEmpty && row.clip && !row.asks) return "clipboard-empty";
  if (row.pinned && !inPinnedSection) return "pin";
  if (row.asks) return "asks";
  if (row.clip) return "clipboard";
  return "plain";
}

export function titleFromClipboard(text: string, limit?: number): string {
  const n = or(limit, TITLE_LIMIT);
  const whole = trim(text ?? "");
  const nl = whole.indexOf("\n");
  const line = trim(nl < 0 ? whole : whole.slice(0, nl).replace(/\r$/, ""));
  if (line.length <= n) return line;
  // Cut at the last whitespace within the first n + 1 units, so that a word ending
  // exactly at the limit stays whole.
  const window = line.slice(0, n + 1);
  for (let i = window.length - 1; i > 0; i--) if (isWhitespace(window[i]!)) return trim(window.slice(0, i));
  return trim(cutUnits(line, n));
}
