// How a query matches a title, tags or a body, and where: scores for the ranking
// (lower is better) and positions for highlighting. Matching runs on lower-cased text;
// positions are handed back in the original text, which lower-casing can lengthen.
import { queryWords } from "./query";
import { collapseWhitespace, cutUnits, lowered, originalRange, toOriginal, trim, type LoweredText } from "./text";

// A word found only as scattered characters ranks after every word found whole.
export const SCATTERED_BASE = 1000;
// Words of a several-word query found out of their typed order rank after the same
// words in order.
export const OUT_OF_ORDER_PENALTY = 500;
export const DEFAULT_EXCERPT_CONTEXT = 16;

export interface FuzzyMatch {
  score: number;
  indices: number[];
}

// A 32-bit summary of the code units a text holds: a unit whose bit is clear is not in
// the text. Every matching rule needs all the characters of the query's words, so a
// text whose summary lacks one of their bits cannot match and is not searched.
// Letters a to z have a bit each; every other unit shares the remaining six by hash.
export function charMask(text: string): number {
  let mask = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    mask |= 1 << (c >= 0x61 && c <= 0x7a ? c - 0x61 : 26 + ((Math.imul(c, 0x9e3779b1) >>> 0) % 6));
  }
  return mask;
}

// The query's words, split and summarised once per call rather than once per prompt.
export interface PreparedWords {
  readonly words: readonly string[];
  readonly chars: readonly (readonly string[])[];
  readonly phrase: string;
  readonly mask: number;
  // Per word, the hashes of its three-character pieces (see trigramSketch).
  readonly grams: readonly (readonly number[])[];
}

export function prepareWords(words: readonly string[]): PreparedWords {
  return {
    words,
    chars: words.map((w) => Array.from(w)),
    phrase: words.join(" "),
    mask: charMask(words.join("")),
    grams: words.map(trigramHashes),
  };
}

function pushSpan(out: number[], start: number, length: number): void {
  for (let i = 0; i < length; i++) out.push(start + i);
}

// The word whole (score: where it starts), else its characters in order with the
// skipped characters as the score above SCATTERED_BASE; -1 when it does not match.
// Matched positions of the lower-cased text go to `out` when one is given.
function wordMatch(w: string, chars: readonly string[], h: string, out: number[] | null): number {
  const at = h.indexOf(w);
  if (at >= 0) {
    if (out) pushSpan(out, at, w.length);
    return at;
  }
  let cursor = 0;
  let gaps = 0;
  const mark = out ? out.length : 0;
  for (const ch of chars) {
    const pos = h.indexOf(ch, cursor);
    if (pos < 0) {
      if (out) out.length = mark;
      return -1;
    }
    if (out) out.push(pos);
    gaps += pos - cursor;
    // Past the whole character: the second half of a surrogate pair is not a
    // character that was skipped.
    cursor = pos + ch.length;
  }
  return SCATTERED_BASE + gaps;
}

// First matched position of a word, for the order test: found whole it is where the
// word starts, found scattered where its first character is.
function firstPosition(w: string, chars: readonly string[], h: string): number {
  const at = h.indexOf(w);
  return at >= 0 ? at : h.indexOf(chars[0] ?? "");
}

// The score of the words in the lower-cased text h, or -1; positions go to `out`.
export function matchScore(p: PreparedWords, h: string, out: number[] | null): number {
  const n = p.words.length;
  if (n === 0) return 0;
  if (n === 1) return wordMatch(p.words[0]!, p.chars[0]!, h, out);
  const at = h.indexOf(p.phrase);
  if (at >= 0) {
    if (out) pushSpan(out, at, p.phrase.length);
    return at;
  }
  let score = 0;
  let outOfOrder = false;
  let previousFirst = -1;
  for (let k = 0; k < n; k++) {
    const w = p.words[k]!;
    const s = wordMatch(w, p.chars[k]!, h, out);
    if (s < 0) return -1;
    if (s > score) score = s;
    const first = firstPosition(w, p.chars[k]!, h);
    if (first < previousFirst) outOfOrder = true;
    previousFirst = first;
  }
  if (out) {
    out.sort((a, b) => a - b);
    let kept = 0;
    for (let i = 0; i < out.length; i++) if (i === 0 || out[i] !== out[i - 1]) out[kept++] = out[i]!;
    out.length = kept;
  }
  return score + (outOfOrder ? OUT_OF_ORDER_PENALTY : 0);
}

function toOriginalIndices(t: LoweredText, low: number[]): number[] {
  if (!t.origin) return low;
  const out = new Set<number>();
  for (const p of low) out.add(toOriginal(t, p));
  return [...out].sort((a, b) => a - b);
}

// A match against an already lower-cased text, with positions in the original text.
// `mask` is the text's charMask when the caller keeps one.
export function fuzzyMatchLowered(p: PreparedWords, t: LoweredText, mask?: number): FuzzyMatch | null {
  if (mask !== undefined && (p.mask & ~mask) !== 0) return null;
  if (matchScore(p, t.lower, null) < 0) return null;
  const low: number[] = [];
  const score = matchScore(p, t.lower, low);
  return { score, indices: toOriginalIndices(t, low) };
}

export function fuzzyScore(query: string | null | undefined, text?: string | null): FuzzyMatch | null {
  return fuzzyMatchLowered(prepareWords(queryWords(query ?? "")), lowered(text ?? ""));
}

const WORD_CHAR = /[a-z0-9_]/;

// The first place where the word occurs at the start of a word of the (lower-cased)
// text; only the start is tested, so it may end inside a longer word.
export function wordStartIndex(h: string, w: string): number {
  for (let at = h.indexOf(w); at >= 0; at = h.indexOf(w, at + 1)) {
    if (at === 0 || !WORD_CHAR.test(h[at - 1]!)) return at;
  }
  return -1;
}

// A sketch of the three-character pieces a text holds, as bits of a hash table: a
// piece whose bit is clear does not occur, so a word with such a piece is not in the
// text, and the text need not be searched. Sized at about eight bits per character,
// so that roughly one bit in eight is set.
export type TrigramSketch = Uint32Array;

// Fibonacci hashing of the three units; the sketch takes the top bits it needs.
function trigramKey(a: number, b: number, c: number): number {
  return Math.imul((a << 16) ^ (b << 8) ^ c ^ (a >>> 16), 0x9e3779b1);
}

function trigramHashes(word: string): number[] {
  const out: number[] = [];
  for (let i = 0; i + 2 < word.length; i++) out.push(trigramKey(word.charCodeAt(i), word.charCodeAt(i + 1), word.charCodeAt(i + 2)));
  return out;
}

// log2 of the sketch's size in bits: 9 (64 bytes) to 16 (8 KiB).
function sketchBits(sketch: TrigramSketch): number {
  return 31 - Math.clz32(sketch.length * 32);
}

export function trigramSketch(text: string): TrigramSketch {
  let bits = 9;
  while (1 << bits < text.length * 8 && bits < 16) bits++;
  const sketch = new Uint32Array(1 << (bits - 5));
  const shift = 32 - bits;
  let a = text.charCodeAt(0);
  let b = text.charCodeAt(1);
  for (let i = 2; i < text.length; i++) {
    const c = text.charCodeAt(i);
    const h = trigramKey(a, b, c) >>> shift;
    sketch[h >>> 5]! |= 1 << (h & 31);
    a = b;
    b = c;
  }
  return sketch;
}

function sketchHas(sketch: TrigramSketch, hashes: readonly number[]): boolean {
  const shift = 32 - sketchBits(sketch);
  for (const key of hashes) {
    const h = key >>> shift;
    if ((sketch[h >>> 5]! & (1 << (h & 31))) === 0) return false;
  }
  return true;
}

// False only when the word certainly does not occur in the sketched text.
export function mayContain(sketch: TrigramSketch, word: string): boolean {
  return sketchHas(sketch, trigramHashes(word));
}

// The body score of a lower-cased query (with its words) in a lower-cased body, or -1.
// With a sketch of the body, words it cannot hold end the search before it starts.
// `notAsTyped`: the caller knows the body does not hold the query as typed (it did not
// hold a query this one extends), so only the words apart are looked for.
export function bodyScoreLowered(q: string, p: PreparedWords, b: string, sketch?: TrigramSketch, notAsTyped = false): number {
  const words = p.words;
  if (q === "") return 0;
  // Either kind of match needs every word somewhere in the body.
  if (sketch) for (const g of p.grams) if (!sketchHas(sketch, g)) return -1;
  // A body never matches a single word by scattered characters.
  if (words.length < 2) return notAsTyped ? -1 : b.indexOf(q);
  // Where the words occur as the typed phrase, every word after the first starts a
  // word; so a later word that starts no word rules out both kinds of match, and the
  // phrase cannot begin before the first place where the second word starts one.
  let latest = 0;
  let secondAt = 0;
  for (let k = 1; k < words.length; k++) {
    const pos = wordStartIndex(b, words[k]!);
    if (pos < 0) return -1;
    if (k === 1) secondAt = pos;
    if (pos > latest) latest = pos;
  }
  if (!notAsTyped) {
    const from = q === p.phrase ? Math.max(0, secondAt - words[0]!.length - 1) : 0;
    const at = b.indexOf(q, from);
    if (at >= 0) return at;
  }
  const first = wordStartIndex(b, words[0]!);
  return first < 0 ? -1 : Math.max(first, latest);
}

export function bodyScore(query?: string | null, body?: string | null): { score: number } | null {
  const q = (query ?? "").toLowerCase();
  const score = bodyScoreLowered(q, prepareWords(queryWords(q)), (body ?? "").toLowerCase());
  return score < 0 ? null : { score };
}

export interface Excerpt {
  text: string;
  indices: number[];
}

// The first piece of a body that an excerpt with a length limit searches; each further
// try takes four times as much, so a whole body costs about a third more than one pass,
// and a hit near the start costs a few thousand characters.
const EXCERPT_FIRST_PIECE = 4096;
// A hit this close to a piece's end is taken only when the piece is the whole body:
// lower-casing can depend on the character after (a final sigma).
const PIECE_MARGIN = 1;

// A long body searched whole keeps its collapsed, lower-cased form for the next
// keystroke: working it out again is most of a key's time with a megabyte prompt. The
// few kept are found by length and ends rather than by hashing the text whole.
const KEEP_WHOLE_FROM = 16384;
const KEPT_BODIES = 8;
const keptBodies = new Map<string, { source: string; e: string; le: LoweredText }>();

function bodyKey(source: string): string {
  return `${source.length}\u0000${source.slice(0, 40)}\u0000${source.slice(-40)}`;
}

function collapsedWhole(source: string): { e: string; le: LoweredText } {
  const long = source.length >= KEEP_WHOLE_FROM;
  const key = long ? bodyKey(source) : "";
  const kept = long ? keptBodies.get(key) : undefined;
  if (kept && kept.source === source) return kept;
  const e = trim(collapseWhitespace(source));
  const made = { source, e, le: lowered(e) };
  if (long) {
    keptBodies.delete(key);
    keptBodies.set(key, made);
    if (keptBodies.size > KEPT_BODIES) keptBodies.delete(keptBodies.keys().next().value!);
  }
  return made;
}

function keptWhole(source: string): boolean {
  if (source.length < KEEP_WHOLE_FROM) return false;
  return keptBodies.get(bodyKey(source))?.source === source;
}

// Where the query's hits lie in the lower-cased collapsed text: the whole query, else
// the start of each of its words at the start of a word; null when not found.
function excerptHits(q: string, lower: string): [number, number][] | null {
  const at = lower.indexOf(q);
  if (at >= 0) return [[at, at + q.length]];
  const words = queryWords(q);
  if (words.length < 2) return null;
  const hits: [number, number][] = [];
  for (const w of words) {
    const pos = wordStartIndex(lower, w);
    if (pos < 0) return null;
    hits.push([pos, pos + w.length]);
  }
  return hits;
}

// The body around the first place the query occurs (white space collapsed, `context`
// characters before the hit, started at a word), with the hit's positions. With
// `maxLength` the excerpt holds at most that many characters after its start, and the
// body is searched piece by piece from its start until the hit is found: a row that
// shows one line of a long prompt costs what that line needs, not the whole text.
export function bodyExcerpt(query?: string | null, body?: string | null, context?: number, maxLength?: number): Excerpt | null {
  const c = context ?? DEFAULT_EXCERPT_CONTEXT;
  const q = trim(query ?? "").toLowerCase();
  const source = body ?? "";
  if (q === "") return null;
  const first = maxLength && !keptWhole(source) ? EXCERPT_FIRST_PIECE : source.length;
  for (let piece = first; ; piece *= 4) {
    const whole = piece >= source.length;
    let e: string;
    let le: LoweredText;
    if (whole) ({ e, le } = collapsedWhole(source));
    else {
      e = trim(collapseWhitespace(source.slice(0, piece)));
      le = lowered(e);
    }
    if (e === "") return null;
    const hits = excerptHits(q, le.lower);
    const inside = hits !== null && (whole || hits.every(([, end]) => end + PIECE_MARGIN < le.lower.length));
    if (!inside) {
      if (whole) return null;
      continue;
    }
    const covered = hits.map(([s, end]) => originalRange(le, s, end));
    let start = Math.max(0, Math.min(...covered.map((r) => r[0] ?? 0)) - c);
    // Start at a word: just after the last blank at or before the start.
    if (start > 0) start = e.lastIndexOf(" ", start) + 1;
    // The excerpt must be as long as the whole body would give.
    if (!whole && maxLength && e.length - start <= maxLength + PIECE_MARGIN) continue;
    const ellipsis = start > 0 ? "…" : "";
    const text = maxLength ? cutUnits(e.slice(start), maxLength) : e.slice(start);
    const indices = covered
      .flat()
      .map((p) => p - start)
      .filter((p) => p < text.length)
      .map((p) => p + ellipsis.length);
    indices.sort((a, b) => a - b);
    return { text: ellipsis + text, indices };
  }
}

// The start of a body with every run of white space one blank, at most `maxLength`
// characters of it; only as much of the body is read as that needs.
export function collapsedHead(body: string, maxLength: number): string {
  for (let piece = Math.max(maxLength * 2, 64); ; piece *= 4) {
    const whole = piece >= body.length;
    const head = collapseWhitespace(whole ? body : body.slice(0, piece));
    if (whole || head.length > maxLength) return cutUnits(head, maxLength);
  }
}

export interface Segment {
  text: string;
  hit: boolean;
}

export function highlightSegments(text: string, positions?: readonly number[] | null): Segment[] {
  const src = text ?? "";
  const marked = new Set(positions ?? []);
  const out: Segment[] = [];
  let i = 0;
  while (i < src.length) {
    const width = (src.codePointAt(i) ?? 0) > 0xffff ? 2 : 1;
    const hit = marked.has(i) || (width === 2 && marked.has(i + 1));
    const last = out[out.length - 1];
    const piece = src.slice(i, i + width);
    if (last && last.hit === hit) last.text += piece;
    else out.push({ text: piece, hit });
    i += width;
  }
  return out;
}
