// Text helpers every core module shares. Texts are strings of UTF-16 code units:
// positions and lengths count code units, while walking a text goes code point by
// code point. Whitespace is one fixed set (below), not whatever the engine's `\s`
// happens to hold, so the pages read texts the same way in every browser view.

// Tab to carriage return, space, no-break space, Ogham space, the typographic spaces,
// line and paragraph separators, narrow no-break space, medium mathematical space,
// ideographic space and the byte-order mark.
export const WS_CLASS = "\\t\\n\\v\\f\\r \\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff";
// Whitespace other than the line feed (the carriage return and the tab included).
export const HWS_CLASS = "\\t\\v\\f\\r \\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff";

const WS_ONE = new RegExp(`[${WS_CLASS}]`);
const WS_RUN = new RegExp(`[${WS_CLASS}]+`, "g");
const WS_LEAD = new RegExp(`^[${WS_CLASS}]+`);
const WS_TRAIL = new RegExp(`[${WS_CLASS}]+$`);

export function isWhitespace(ch: string): boolean {
  return ch.length > 0 && WS_ONE.test(ch);
}

export function hasWhitespace(text: string): boolean {
  return WS_ONE.test(text);
}

export function trimStart(text: string): string {
  return text.replace(WS_LEAD, "");
}

export function trimEnd(text: string): string {
  return text.replace(WS_TRAIL, "");
}

export function trim(text: string): string {
  return trimEnd(trimStart(text));
}

export function isBlank(text: string | null | undefined): boolean {
  return text == null || trim(text) === "";
}

// Every run of whitespace becomes one blank.
export function collapseWhitespace(text: string): string {
  return text.replace(WS_RUN, " ");
}

// The non-empty pieces between runs of whitespace.
export function splitWhitespace(text: string): string[] {
  return text.split(WS_RUN).filter((p) => p !== "");
}

// The first `n` code units, one fewer when the cut would leave the first half of a
// surrogate pair at the end: a cut text never ends in half a character.
export function cutUnits(text: string, n: number): string {
  if (text.length <= n) return text;
  const code = text.charCodeAt(n - 1);
  return text.slice(0, code >= 0xd800 && code <= 0xdbff ? n - 1 : n);
}

// The first character (code point) in upper case, the rest as it is.
export function upperFirst(text: string): string {
  const first = text.codePointAt(0);
  if (first === undefined) return text;
  const head = String.fromCodePoint(first);
  return head.toUpperCase() + text.slice(head.length);
}

// CR LF and a lone CR read as LF.
export function normalizeLineEnds(text: string): string {
  return text.replace(/\r\n?/g, "\n");
}

// A lower-cased text that remembers where each of its code units came from. The
// default lower-case mapping can lengthen a text (U+0130 becomes "i" and a combining
// dot), so a position found in the lower-cased form is not always the same position
// in the text itself; `toOriginal` maps it back.
export interface LoweredText {
  readonly lower: string;
  // origin[i] is the position in the original text of the character that gave
  // lower[i]; origin[lower.length] is the original length. Null when the two texts
  // line up unit for unit, which is nearly always.
  readonly origin: Int32Array | null;
}

export function lowered(text: string): LoweredText {
  const lower = text.toLowerCase();
  if (lower.length === text.length) return { lower, origin: null };
  // Lengths differ: walk the code points and note how many units each became. The
  // context-dependent mapping (final sigma) keeps lengths, so the per-character
  // lengths line up with the whole-text lower-casing.
  const origin = new Int32Array(lower.length + 1);
  let out = 0;
  for (let i = 0; i < text.length; ) {
    const cp = text.codePointAt(i)!;
    const unitLen = cp > 0xffff ? 2 : 1;
    const lowLen = String.fromCodePoint(cp).toLowerCase().length;
    for (let k = 0; k < lowLen && out < lower.length; k++) origin[out++] = i + Math.min(k, unitLen - 1);
    i += unitLen;
  }
  while (out <= lower.length) origin[out++] = text.length;
  return { lower, origin };
}

export function toOriginal(t: LoweredText, pos: number): number {
  return t.origin ? t.origin[pos]! : pos;
}

// The original positions covered by the lower-cased range [start, end).
export function originalRange(t: LoweredText, start: number, end: number): number[] {
  if (!t.origin) {
    const out: number[] = [];
    for (let i = start; i < end; i++) out.push(i);
    return out;
  }
  const from = t.origin[start]!;
  // The end maps to where the character after the range begins; when the range ends
  // inside an expanded character, that character is still covered.
  let to = t.origin[end]!;
  if (end > start && to <= t.origin[end - 1]!) to = t.origin[end - 1]! + 1;
  const out: number[] = [];
  for (let i = from; i < to; i++) out.push(i);
  return out;
}

// Ordinary own-property reading of an outside record: names such as "constructor" or
// "__proto__" are names like any other and never reach the prototype chain.
export function ownValue(record: unknown, key: string): unknown {
  if (record === null || typeof record !== "object") return undefined;
  if (record instanceof Map) return record.get(key);
  return Object.hasOwn(record, key) ? (record as Record<string, unknown>)[key] : undefined;
}

export function ownHas(record: unknown, key: string): boolean {
  if (record === null || typeof record !== "object") return false;
  if (record instanceof Map) return record.has(key);
  return Object.hasOwn(record, key);
}

// Ids given as a set or as a list.
export function toSet<T>(items: ReadonlySet<T> | readonly T[] | null | undefined): ReadonlySet<T> {
  if (!items) return new Set();
  return items instanceof Set ? items : new Set(items as readonly T[]);
}
