// The popup's ranking of the library for a typed query, and its numbered slots.
import { bodyScoreLowered, fuzzyMatchLowered, matchScore, prepareWords, type PreparedWords } from "./match";
import { titlePlaces } from "./order";
import { isEmptyDraft, matchesFilters, parseQuery, queryWords } from "./query";
import { listIndex, maskOf, sketchOf, type IdleDeadlineLike, type ListPreparation, type PromptIndex } from "./searchIndex";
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
  const found = newMatches();
  const budget = { chars: SKETCH_BUDGET - builtChars };
  scoreRange({ words, lowQuery, listed }, prompts, index, look, 0, look ? look.length : prompts.length, found, budget);
  if (!kept.some((n) => n.lowQuery === lowQuery && n.filters === filterKey)) {
    if (kept.length >= NARROWINGS_KEPT) kept.shift();
    kept.push({ lowQuery, filters: filterKey, matched: found.matched });
    narrowings.set(prompts, kept);
  }
  return rankedOf(prompts, found);
}

// Per match, in list order: its place in the list, its score and its title positions.
// Plain arrays of numbers rather than a record per match: the first keystrokes over
// 10,000 prompts may run before the code is optimised, when every object made costs most.
interface Matches {
  readonly matched: number[];
  readonly scores: number[];
  readonly titleHits: (number[] | null)[];
}

const newMatches = (): Matches => ({ matched: [], scores: [], titleHits: [] });

interface ScoringQuery<T> {
  readonly words: PreparedWords;
  readonly lowQuery: string;
  readonly listed: (s: T) => boolean;
}

// Scores the prompts at places `look[from..to)` of the list (or `from..to` without
// `look`), adding the matches to `out`. Bodies not sketched yet are sketched while the
// budget lasts.
function scoreRange<T extends Snippet>(
  q: ScoringQuery<T>,
  prompts: readonly T[],
  index: readonly PromptIndex[],
  look: readonly number[] | null,
  from: number,
  to: number,
  out: Matches,
  budget: { chars: number },
): void {
  const { words, lowQuery } = q;
  for (let j = from; j < to; j++) {
    const at = look ? look[j]! : j;
    const s = prompts[at]!;
    if (!q.listed(s)) continue;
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
        if (!sketch && budget.chars > 0) {
          budget.chars -= body.low.lower.length;
          sketch = sketchOf(body);
        }
        const found = bodyScoreLowered(lowQuery, words, body.low.lower, sketch ?? undefined);
        if (found < 0) continue;
        score = BODY_MATCH_OFFSET + found;
      }
    }
    out.matched.push(at);
    out.scores.push(score);
    out.titleHits.push(indices);
  }
}

// The matches best first: by score, then the most used, then in list order.
function rankedOf<T extends Snippet>(prompts: readonly T[], found: Matches): RankedEntry<T>[] {
  const { matched, scores, titleHits } = found;
  const uses: number[] = new Array<number>(matched.length);
  const order: number[] = new Array<number>(matched.length);
  for (let k = 0; k < matched.length; k++) {
    uses[k] = prompts[matched[k]!]!.uses ?? 0;
    order[k] = k;
  }
  // The matches are in list order and the sort is stable: equal ones keep that order.
  order.sort((a, b) => scores[a]! - scores[b]! || uses[b]! - uses[a]!);
  const out: RankedEntry<T>[] = new Array<RankedEntry<T>>(order.length);
  for (let k = 0; k < order.length; k++) {
    const i = order[k]!;
    out[k] = { s: prompts[matched[i]!]!, indices: titleHits[i]! };
  }
  return out;
}

// The page's engine compiles the ranking's inner code well only after it has run a
// while: until then a pass over 10,000 prompts costs several times what it costs later,
// and the first keystrokes after start-up would pay that. Ranking a few queries over a
// prepared list, a part of it per step, in idle time before the first key, leaves that
// key the compiled code. Nothing is kept: no narrowing, no result.
const WARM_QUERIES = ["e", "ta", "re s"];
// A part is a few milliseconds' work before the code is compiled, far less after;
// 10 parts of 1,000 prompts were enough for the compiled code in measurements.
const WARM_PART = 1000;
const WARM_PARTS = 10;

export function warmUpRanking(prompts: readonly Snippet[]): ListPreparation {
  const queries = WARM_QUERIES.map((text) => ({ words: prepareWords(queryWords(text)), lowQuery: text, listed: (s: Snippet) => !isEmptyDraft(s) }));
  // One unit of work is one query over one part.
  const units = Math.min(WARM_PARTS, Math.ceil(prompts.length / WARM_PART)) * queries.length;
  let unit = 0;
  return {
    step(deadline: IdleDeadlineLike): boolean {
      if (unit >= units) return true;
      const index = listIndex(prompts).items;
      // No sketching here: the bodies a warm-up would sketch are the preparation's work.
      const budget = { chars: 0 };
      do {
        const from = Math.floor(unit / queries.length) * WARM_PART;
        const found = newMatches();
        scoreRange(queries[unit % queries.length]!, prompts, index, null, from, Math.min(prompts.length, from + WARM_PART), found, budget);
        rankedOf(prompts, found);
        unit++;
      } while (unit < units && deadline.timeRemaining() > 0);
      return unit >= units;
    },
  };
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
