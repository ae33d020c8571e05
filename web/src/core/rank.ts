// The popup's ranking of the library for a typed query, and its numbered slots.
import { bodyScoreLowered, fuzzyMatchLowered, matchScore, prepareWords } from "./match";
import { titlePlaces } from "./order";
import { isEmptyDraft, matchesFilters, parseQuery, queryWords } from "./query";
import { listIndex, maskOf, sketchOf } from "./searchIndex";
import { toSet } from "./text";
import type { IdSet, Snippet } from "./types";

// A tag match ranks after any title found whole or nearly so; a body match after
// tag matches. A title found only with large gaps can still score above them.
export const TAG_MATCH_OFFSET = 3000;
export const BODY_MATCH_OFFSET = 5000;
export const DEFAULT_SLOTS = 5;
// Sketching a body costs a few searches of it and pays off from the next keystroke on.
// A call sketches at most this many characters, less what it had to lower-case afresh,
// so that the first keystrokes after the library is loaded stay short while the
// sketches build up over the next ones.
const SKETCH_BUDGET = 1_000_000;

// What the last queries over a list matched. A query that only extends one of them
// with the same filters (more letters, or more words) matches no prompt the shorter
// query did not: every test below only gets stricter as the text grows (a word found as
// a substring, a subsequence or at a word start, its trigrams, the letters it must
// contain, and a new word is one more test). Such a keystroke ranks those prompts
// alone instead of the whole library; Backspace finds the shorter query it returns to
// among the kept ones. Kept beside the list (weakly), for a few queries; a list whose
// prompts changed starts afresh. The prompts are values: a record changed in place
// is not noticed here (the pages never do that).
interface Narrowing {
  readonly lowQuery: string;
  readonly filters: string;
  // The places in the list of the prompts the query matched, in list order.
  readonly matched: readonly number[];
}

// Enough for the keystrokes of a few words and their Backspaces.
const NARROWINGS_KEPT = 16;
const narrowings = new WeakMap<readonly Snippet[], Narrowing[]>();

// The fewest prompts a kept query leaves to look at, or null for the whole list. The
// query text is its words joined by single spaces, so a text that starts with a kept
// one holds each of that one's words, the last perhaps longer, and maybe more words.
function candidates(kept: readonly Narrowing[], lowQuery: string, filters: string): readonly number[] | null {
  let best: readonly number[] | null = null;
  for (const n of kept) {
    if (n.filters === filters && lowQuery.startsWith(n.lowQuery) && (!best || n.matched.length < best.length)) best = n.matched;
  }
  return best;
}

export interface RankedEntry<T = Snippet> {
  s: T;
  indices: number[] | null;
}

export function rankSnippets<T extends Snippet>(query: string | null | undefined, prompts: readonly T[], locale?: string): RankedEntry<T>[] {
  const parsed = parseQuery(query);
  const filtered = parsed.tags.length + parsed.packs.length + (parsed.groups?.length ?? 0) > 0;
  const listed = (s: T): boolean => !isEmptyDraft(s) && (!filtered || matchesFilters(s, parsed));
  if (parsed.text === "") {
    const candidates = prompts.filter(listed);
    const places = titlePlaces(
      candidates.map((s) => s.title ?? ""),
      locale,
      () => prompts.map((s) => s.title ?? ""),
    );
    const keyed = candidates.map((s) => ({
      s,
      pin: s.pinned ? 0 : 1,
      // pinned: earliest pin first; unpinned: most used first
      key: s.pinned ? (s.pinnedAt ?? 0) : -(s.uses ?? 0),
      place: places.get(s.title ?? "")!,
    }));
    // Array.prototype.sort is stable: prompts still equal keep their library order.
    keyed.sort((a, b) => a.pin - b.pin || a.key - b.key || a.place - b.place);
    return keyed.map(({ s }) => ({ s, indices: null }));
  }
  const words = prepareWords(queryWords(parsed.text));
  const lowQuery = parsed.text.toLowerCase();
  const filterKey = JSON.stringify([parsed.tags, parsed.packs, parsed.groups ?? []]);
  const { items: index, builtChars, changed } = listIndex(prompts);
  if (changed) narrowings.delete(prompts);
  const kept = narrowings.get(prompts) ?? [];
  const look = candidates(kept, lowQuery, filterKey);
  const count = look ? look.length : prompts.length;
  const matched: number[] = [];
  const scored: { entry: RankedEntry<T>; score: number; uses: number; at: number }[] = [];
  let budget = SKETCH_BUDGET - builtChars;
  for (let j = 0; j < count; j++) {
    const at = look ? look[j]! : j;
    const s = prompts[at]!;
    if (!listed(s)) continue;
    const m = index[at]!;
    let score: number;
    let indices: number[] | null = null;
    const title = fuzzyMatchLowered(words, m.titleIx.low, maskOf(m.titleIx));
    if (title) {
      score = title.score;
      indices = title.indices;
    } else {
      const tags = (words.mask & ~maskOf(m.tagsIx)) === 0 ? matchScore(words, m.tagsIx.low.lower, null) : -1;
      if (tags >= 0) {
        score = TAG_MATCH_OFFSET + tags;
      } else {
        const body = m.bodyIx;
        let sketch = body.sketch;
        if (!sketch && budget > 0) {
          budget -= body.low.lower.length;
          sketch = sketchOf(body);
        }
        const found = bodyScoreLowered(lowQuery, words, body.low.lower, sketch ?? undefined);
        if (found < 0) continue;
        score = BODY_MATCH_OFFSET + found;
      }
    }
    matched.push(at);
    scored.push({ entry: { s, indices }, score, uses: s.uses ?? 0, at });
  }
  if (!kept.some((n) => n.lowQuery === lowQuery && n.filters === filterKey)) {
    if (kept.length >= NARROWINGS_KEPT) kept.shift();
    kept.push({ lowQuery, filters: filterKey, matched });
    narrowings.set(prompts, kept);
  }
  scored.sort((a, b) => a.score - b.score || b.uses - a.uses || a.at - b.at);
  return scored.map((x) => x.entry);
}

export function slotEntries<T extends Snippet>(entries: readonly RankedEntry<T>[], visible: IdSet, count?: number): RankedEntry<T>[] {
  const n = count ? count : DEFAULT_SLOTS;
  const shown = toSet(visible);
  const out: RankedEntry<T>[] = [];
  for (const e of entries) {
    if (out.length >= n) break;
    if (shown.has(e.s.id) && !isEmptyDraft(e.s)) out.push(e);
  }
  return out;
}
