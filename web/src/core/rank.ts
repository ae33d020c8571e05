// The popup's ranking of the library for a typed query, and its numbered slots.
import { bodyScoreLowered, fuzzyMatchLowered, matchScore, prepareWords, type PreparedWords } from "./match";
import { titlePlaces } from "./order";
import { isEmptyDraft, matchesFilters, parseQuery, queryWords, type ParsedQuery } from "./query";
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
  // Per match, in the same order, where the query starts in its body; WORDS_APART for
  // a match in the body by its words apart, -1 for one in the title or the tags.
  readonly bodyAt: readonly number[];
  // The ranking made of them.
  readonly ranked: readonly RankedEntry[];
}

const WORDS_APART = -2;

// Enough for the keystrokes of a few words and their Backspaces.
const NARROWINGS_KEPT = 16;
const narrowings = new WeakMap<readonly Snippet[], Narrowing[]>();

// The kept query that leaves the fewest prompts to look at, or null for the whole list.
// The query text is its words joined by single spaces, so a text that starts with a
// kept one holds each of that one's words, the last perhaps longer, and maybe more
// words. Of those that leave as few, the longest, whose scores are the closest.
function candidates(kept: readonly Narrowing[], lowQuery: string, filters: string): Narrowing | null {
  let best: Narrowing | null = null;
  for (const n of kept) {
    if (n.filters !== filters || !lowQuery.startsWith(n.lowQuery)) continue;
    const fewer = !best || n.matched.length < best.matched.length;
    if (fewer || (n.matched.length === best!.matched.length && n.lowQuery.length > best!.lowQuery.length)) best = n;
  }
  return best;
}

export interface RankedEntry<T = Snippet> {
  s: T;
  indices: number[] | null;
}

export function rankSnippets<T extends Snippet>(query: string | null | undefined, prompts: readonly T[], locale?: string): RankedEntry<T>[] {
  return startRanking(query, prompts, locale).finish();
}

// A ranking done a part at a time, so that a page can take the keys typed meanwhile
// between two parts and drop a ranking a newer query has made useless. Its result is
// rankSnippets' for the same query and list, however it is split; what it keeps for
// the next queries (see Narrowing) is kept only once it is done.
export interface Ranking<T = Snippet> {
  // Scores the next part of the list; true once every prompt is scored.
  step(): boolean;
  // Scores what is left and hands back the ranked entries.
  finish(): RankedEntry<T>[];
}

// Prompts scored per step: about a millisecond over prompts of a kilobyte.
export const RANKING_PART = 1000;

export function startRanking<T extends Snippet>(query: string | null | undefined, prompts: readonly T[], locale?: string): Ranking<T> {
  const parsed = parseQuery(query);
  if (parsed.text === "") {
    // Without words the list is ordered as a whole, in one step.
    let done: RankedEntry<T>[] | null = null;
    const all = () => (done ??= browseOrder(parsed, prompts, locale));
    return {
      step: () => (all(), true),
      finish: all,
    };
  }
  const q = scoringOf<T>(parsed);
  const filterKey = JSON.stringify([parsed.tags, parsed.packs, parsed.groups ?? []]);
  const { items: index, builtChars, changed } = listIndex(prompts);
  if (changed) narrowings.delete(prompts);
  const look = candidates(narrowings.get(prompts) ?? [], q.lowQuery, filterKey);
  const size = look ? look.matched.length : prompts.length;
  const found = newMatches();
  const budget = { chars: SKETCH_BUDGET - builtChars };
  let next = 0;
  let done: RankedEntry<T>[] | null = null;
  const scoreTo = (to: number): void => {
    scoreRange(q, prompts, index, look, next, to, found, budget);
    next = to;
    if (next < size || done) return;
    const kept = narrowings.get(prompts) ?? [];
    // Every match carried with its score: the kept query's matches and ranking are
    // this one's (see Matches). The ranking is a list of its own, as every query's is.
    const same = look !== null && found.unwritten;
    if (same) done = look.ranked.slice() as RankedEntry<T>[];
    else {
      writeCarried(found, look);
      done = rankedOf(prompts, found);
    }
    if (!kept.some((n) => n.lowQuery === q.lowQuery && n.filters === filterKey)) {
      if (kept.length >= NARROWINGS_KEPT) kept.shift();
      const { matched, bodyAt } = same ? look : found;
      kept.push({ lowQuery: q.lowQuery, filters: filterKey, matched, bodyAt, ranked: done });
      narrowings.set(prompts, kept);
    }
  };
  return {
    step() {
      if (!done) scoreTo(Math.min(size, next + RANKING_PART));
      return done !== null;
    },
    finish() {
      if (!done) scoreTo(size);
      return done!;
    },
  };
}

// The list without words: pins by pin time, then the most used, then titles.
function browseOrder<T extends Snippet>(parsed: ParsedQuery, prompts: readonly T[], locale?: string): RankedEntry<T>[] {
  const listed = listedBy<T>(parsed);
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

// Whether a prompt is listed for the query's filters (empty drafts never are).
function listedBy<T extends Snippet>(parsed: ParsedQuery): (s: T) => boolean {
  const filtered = parsed.tags.length + parsed.packs.length + (parsed.groups?.length ?? 0) > 0;
  return (s: T): boolean => !isEmptyDraft(s) && (!filtered || matchesFilters(s, parsed));
}

// Per match, in list order: its place in the list, its score, its title positions and
// where the query starts in its body (see Narrowing). Plain arrays of numbers rather
// than a record per match: the first keystrokes over 10,000 prompts may run before the
// code is optimised, when every object made costs most.
//
// While every match so far is the kept query's match at the same place with its score
// carried over (see scoreRange), the arrays stay empty and `unwritten` is true: those
// matches are the kept query's first `carried` ones. A key typed on in words every body
// holds carries them all, and its matches are then the kept query's arrays themselves:
// writing four arrays of 12,000 numbers at each such key was most of the page's garbage
// while typing, and the collections it brought on took longer than the ranking.
interface Matches {
  readonly matched: number[];
  readonly scores: number[];
  readonly titleHits: (number[] | null)[];
  readonly bodyAt: number[];
  carried: number;
  unwritten: boolean;
}

const newMatches = (): Matches => ({ matched: [], scores: [], titleHits: [], bodyAt: [], carried: 0, unwritten: true });

// Writes out the matches carried from `look` so far (see Matches).
function writeCarried(out: Matches, look: Narrowing | null): void {
  if (!out.unwritten) return;
  out.unwritten = false;
  if (!look) return;
  for (let k = 0; k < out.carried; k++) {
    const was = look.bodyAt[k]!;
    out.matched.push(look.matched[k]!);
    out.scores.push(BODY_MATCH_OFFSET + was);
    out.titleHits.push(null);
    out.bodyAt.push(was);
  }
}

interface ScoringQuery<T> {
  readonly words: PreparedWords;
  readonly lowQuery: string;
  readonly listed: (s: T) => boolean;
}

// Made here for rankSnippets and the warm-up alike: the engine compiles scoreRange for
// the objects and the `listed` function it has seen, and would throw away code
// compiled for others at the first real keystroke.
function scoringOf<T extends Snippet>(parsed: ParsedQuery): ScoringQuery<T> {
  return { words: prepareWords(queryWords(parsed.text)), lowQuery: parsed.text.toLowerCase(), listed: listedBy<T>(parsed) };
}

// Scores the matches of a kept query `look` at `from..to` (or the prompts of the list
// at `from..to` without one), adding the matches to `out`. Bodies not sketched yet are
// sketched while the budget lasts.
//
// A prompt the kept query found in its body matches neither the title nor the tags of
// a query that extends it, as it did not match them before (see Narrowing). Found as
// typed from place p, the longer query starts no earlier there: where the body goes on
// with the rest of it at p, p is its score again, the first place where the whole
// query occurs, without a search. Found by its words apart, the body does not hold the
// longer query as typed either, and only its words are looked for. So typing on in
// words a body holds costs a look or two per prompt rather than searches of its text.
function scoreRange<T extends Snippet>(
  q: ScoringQuery<T>,
  prompts: readonly T[],
  index: readonly PromptIndex[],
  look: Narrowing | null,
  from: number,
  to: number,
  out: Matches,
  budget: { chars: number },
): void {
  const { words, lowQuery } = q;
  for (let j = from; j < to; j++) {
    const at = look ? look.matched[j]! : j;
    const s = prompts[at]!;
    if (!q.listed(s)) {
      writeCarried(out, look);
      continue;
    }
    const m = index[at]!;
    const was = look ? look.bodyAt[j]! : -1;
    if (was >= 0 && out.unwritten && m.bodyIx.low.lower.startsWith(lowQuery, was)) {
      // Every match before this one carried too: nothing to write yet.
      out.carried++;
      continue;
    }
    writeCarried(out, look);
    if (was === WORDS_APART) {
      const found = bodyScoreLowered(lowQuery, words, m.bodyIx.low.lower, m.bodyIx.sketch ?? undefined, true);
      if (found < 0) continue;
      out.matched.push(at);
      out.scores.push(BODY_MATCH_OFFSET + found);
      out.titleHits.push(null);
      out.bodyAt.push(WORDS_APART);
      continue;
    }
    if (was >= 0) {
      if (m.bodyIx.low.lower.startsWith(lowQuery, was)) {
        out.matched.push(at);
        out.scores.push(BODY_MATCH_OFFSET + was);
        out.titleHits.push(null);
        out.bodyAt.push(was);
        continue;
      }
    }
    let score: number;
    let indices: number[] | null = null;
    let bodyAt = -1;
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
        bodyAt = body.low.lower.startsWith(lowQuery, found) ? found : WORDS_APART;
      }
    }
    out.matched.push(at);
    out.scores.push(score);
    out.titleHits.push(indices);
    out.bodyAt.push(bodyAt);
  }
}

// The matches best first: by score, then the most used, then in list order.
function rankedOf<T extends Snippet>(prompts: readonly T[], found: Matches): RankedEntry<T>[] {
  const { matched, scores, titleHits } = found;
  const n = matched.length;
  const uses: number[] = new Array<number>(n);
  for (let k = 0; k < n; k++) uses[k] = prompts[matched[k]!]!.uses ?? 0;
  const order = matchOrder(scores, uses);
  const out: RankedEntry<T>[] = new Array<RankedEntry<T>>(n);
  const plain = plainEntries(prompts);
  for (let k = 0; k < n; k++) {
    const i = order[k]!;
    const at = matched[i]!;
    const hits = titleHits[i]!;
    out[k] = hits ? { s: prompts[at]!, indices: hits } : (plain[at] ??= { s: prompts[at]!, indices: null });
  }
  return out;
}

// The entry of a prompt matched elsewhere than in its title, which marks nothing, kept
// per list from one keystroke to the next: with words found in every body, a new entry
// for each of 12,000 matches at every keystroke was a good part of the page's garbage.
// Entries are values no reader changes.
const plainByList = new WeakMap<readonly Snippet[], RankedEntry[]>();

function plainEntries<T extends Snippet>(prompts: readonly T[]): (RankedEntry<T> | undefined)[] {
  let plain = plainByList.get(prompts);
  if (!plain) plainByList.set(prompts, (plain = []));
  return plain as (RankedEntry<T> | undefined)[];
}

// The places of the matches in ranked order: by score, then the most used, then in
// list order (k). Scores and use counts are whole numbers from 0 up, small enough in
// practice for the three keys to make one whole number below 2^53, ordered by a sort
// of plain numbers: over 10,000 matches a few times faster than a sort calling a
// comparison per pair. Other counts take the comparison.
function matchOrder(scores: readonly number[], uses: readonly number[]): ArrayLike<number> {
  const n = scores.length;
  let topScore = 0;
  let topUses = 0;
  let whole = true;
  for (let k = 0; k < n && whole; k++) {
    const s = scores[k]!;
    const u = uses[k]!;
    whole = Number.isInteger(s) && s >= 0 && Number.isInteger(u) && u >= 0;
    if (s > topScore) topScore = s;
    if (u > topUses) topUses = u;
  }
  if (whole && (topScore + 1) * (topUses + 1) * n <= Number.MAX_SAFE_INTEGER) {
    const keys = new Float64Array(n);
    for (let k = 0; k < n; k++) keys[k] = (scores[k]! * (topUses + 1) + (topUses - uses[k]!)) * n + k;
    keys.sort();
    for (let k = 0; k < n; k++) keys[k] = keys[k]! % n;
    return keys;
  }
  const order: number[] = new Array<number>(n);
  for (let k = 0; k < n; k++) order[k] = k;
  // The matches are in list order and the sort is stable: equal ones keep that order.
  order.sort((a, b) => scores[a]! - scores[b]! || uses[b]! - uses[a]!);
  return order;
}

// The page's engine compiles the ranking's code well only after it has run a while:
// until then a ranking of 10,000 prompts costs several times what it costs later, and
// the first keystroke after start-up would pay that. So a few queries of the kind a
// first keystroke makes (one or two letters, which most prompts match) are ranked over
// the whole prepared list in idle time, with the code and the objects rankSnippets
// uses: the prompts a part per step, then their matches put in order. No ranking reads
// anything the warm-up leaves (no narrowing is kept); each of its rankings is handed to
// `ranked` with its query, for the page to warm what it derives from a ranking.
const WARM_QUERIES = ["t", "th", "e", "a"];
// Prompts scored between two looks at the deadline: well under a millisecond once the
// code is compiled, about one before.
const WARM_PART = 250;

export function warmUpRanking(prompts: readonly Snippet[], ranked?: (entries: RankedEntry[], query: string) => void): ListPreparation {
  let query = 0;
  let next = 0;
  let q: ScoringQuery<Snippet> | null = null;
  let look: Narrowing | null = null;
  let found = newMatches();
  // The warm-up's own queries, for a query that extends one of them to rank only what
  // that one matched, as typing does.
  const kept: Narrowing[] = [];
  return {
    step(deadline: IdleDeadlineLike): boolean {
      if (query >= WARM_QUERIES.length) return true;
      const index = listIndex(prompts).items;
      // No sketching here: the bodies a warm-up would sketch are the preparation's work.
      const budget = { chars: 0 };
      do {
        if (!q) {
          q = scoringOf(parseQuery(WARM_QUERIES[query]));
          look = candidates(kept, q.lowQuery, "");
        }
        const size = look ? look.matched.length : prompts.length;
        if (next < size) {
          const to = Math.min(size, next + WARM_PART);
          scoreRange(q, prompts, index, look, next, to, found, budget);
          next = to;
        } else {
          writeCarried(found, look);
          const entries = rankedOf(prompts, found);
          kept.push({ lowQuery: q.lowQuery, filters: "", matched: found.matched, bodyAt: found.bodyAt, ranked: entries });
          query++;
          next = 0;
          q = null;
          found = newMatches();
          ranked?.(entries, WARM_QUERIES[query - 1]!);
        }
      } while (query < WARM_QUERIES.length && deadline.timeRemaining() > 0);
      return query >= WARM_QUERIES.length;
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
