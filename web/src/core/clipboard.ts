// The clipboard as the pages show it: line counts, the viewer's lines, one-line
// previews, the first and last lines of a long text, and a title proposed from it.
import { hiddenChars, revealControls, type HiddenCount } from "./hidden";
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

// What the pages show of a clipboard text, worked out together: whether it is blank,
// its line count, its first and last non-blank lines, and the hidden characters it
// holds. One pass over the text finds the lines and whether any character could be
// hidden; only a text with such a character is searched again for them. The facts of
// the last text asked for are kept, so a page that draws at every keystroke works
// them out once per clipboard text.
export interface ClipboardFacts {
  empty: boolean;
  // The one-line preview, for a text whose first and last non-blank lines are one.
  preview: string;
  lines: number;
  ends: ClipboardEnds | null;
  hidden: readonly HiddenCount[];
}

// The whitespace of core/text's WS_CLASS, by code unit.
function isSpaceUnit(c: number): boolean {
  return (
    (c >= 0x09 && c <= 0x0d) || c === 0x20 || c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 || c === 0x2029 || c === 0x202f || c === 0x205f || c === 0x3000 || c === 0xfeff
  );
}

// A unit that hiddenChars may count: controls, direction and invisible characters,
// joiner-like ones, and the high surrogate of the tag and variation-selector planes.
function mayHide(c: number): boolean {
  return (
    (c <= 0x1f && c !== 0x09 && c !== 0x0a && c !== 0x0d) || (c >= 0x7f && c <= 0x9f) || c === 0xad || c === 0x34f ||
    c === 0x61c || c === 0x115f || c === 0x1160 || c === 0x180e || (c >= 0x200b && c <= 0x200f) ||
    (c >= 0x202a && c <= 0x202e) || (c >= 0x2060 && c <= 0x206f) || c === 0x3164 || (c >= 0xfe00 && c <= 0xfe0f) ||
    c === 0xfeff || c === 0xffa0 || (c >= 0xfff9 && c <= 0xfffb) || c === 0xdb40
  );
}

let lastFacts: { text: string; facts: ClipboardFacts } | null = null;

export function clipboardFacts(text: string): ClipboardFacts {
  const t = text ?? "";
  if (lastFacts && lastFacts.text === t) return lastFacts.facts;
  let line = 0;
  let lineStart = 0;
  let lineBlank = true;
  let first = -1;
  let firstRange: [number, number] = [0, 0];
  let last = -1;
  let lastRange: [number, number] = [0, 0];
  let lastTextLine = -1;
  let hides = false;
  const endLine = (end: number) => {
    if (!lineBlank) {
      if (first < 0) {
        first = line;
        firstRange = [lineStart, end];
      }
      last = line;
      lastRange = [lineStart, end];
    }
  };
  for (let i = 0; i < t.length; i++) {
    const c = t.charCodeAt(i);
    if (c === 0x0a || c === 0x0d) {
      endLine(i);
      if (c === 0x0d && t.charCodeAt(i + 1) === 0x0a) i++;
      line++;
      lineStart = i + 1;
      lineBlank = true;
      continue;
    }
    lastTextLine = line;
    if (lineBlank && !isSpaceUnit(c)) lineBlank = false;
    if (!hides && mayHide(c)) hides = true;
  }
  endLine(t.length);
  const lines = lastTextLine + 1;
  const ends =
    first < 0 || first === last
      ? null
      : {
          head: clipOneLine(t.slice(...firstRange), CLIPBOARD_PREVIEW),
          tail: clipOneLine(t.slice(...lastRange), CLIPBOARD_PREVIEW),
          between: last - first - 1,
          total: lines,
        };
  const facts: ClipboardFacts = {
    empty: first < 0,
    preview: ends ? "" : clipboardPreview(t),
    lines,
    ends,
    hidden: hides ? hiddenChars(t) : [],
  };
  lastFacts = { text: t, facts };
  return facts;
}
