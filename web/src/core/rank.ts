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
  const { items: index, builtChars } = listIndex(prompts);
  const scored: { entry: RankedEntry<T>; score: number; uses: number; at: number }[] = [];
  let budget = SKETCH_BUDGET - builtChars;
  for (let at = 0; at < prompts.length; at++) {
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
    scored.push({ entry: { s, indices }, score, uses: s.uses ?? 0, at });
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
