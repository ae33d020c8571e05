// The query language of the search: plain words plus #tag, @pack and >group terms,
// whose values may be quoted to hold blanks.
import { hasWhitespace, isWhitespace, splitWhitespace, trim } from "./text";
import type { ListPreparation } from "./searchIndex";
import type { Snippet } from "./types";

export interface ParsedQuery {
  text: string;
  tags: string[];
  packs: string[];
  groups?: string[];
}

export const DRAFT_TITLE = "New prompt";

const SIGILS: Readonly<Record<string, "tags" | "packs" | "groups">> = { "#": "tags", "@": "packs", ">": "groups" };

function sigilList(ch: string): "tags" | "packs" | "groups" | undefined {
  return Object.hasOwn(SIGILS, ch) ? SIGILS[ch] : undefined;
}

// The words of a text, lower-cased, split at runs of whitespace.
export function queryWords(text: string): string[] {
  return splitWhitespace((text ?? "").toLowerCase());
}

export function parseQuery(query?: string | null): ParsedQuery {
  const src = query ?? "";
  const parsed: ParsedQuery = { text: "", tags: [], packs: [], groups: [] };
  const words: string[] = [];
  let i = 0;
  while (i < src.length) {
    if (isWhitespace(src[i]!)) {
      i++;
      continue;
    }
    const list = sigilList(src[i]!);
    let end = -1;
    // A quote groups words only right after a sigil, and only when it is closed.
    if (list && src[i + 1] === '"') {
      const close = src.indexOf('"', i + 2);
      if (close >= 0) end = close + 1;
    }
    if (end < 0) {
      end = i;
      while (end < src.length && !isWhitespace(src[end]!)) end++;
    }
    const term = src.slice(i, end);
    i = end;
    if (!list) {
      words.push(term);
      continue;
    }
    let value = term.slice(1);
    if (value.length > 1 && value.startsWith('"') && value.endsWith('"')) value = trim(value.slice(1, -1));
    if (value !== "") parsed[list]!.push(value.toLowerCase());
  }
  parsed.text = words.join(" ");
  return parsed;
}

export function filterTerm(sigil: string, value: string): string {
  return hasWhitespace(value) ? `${sigil}"${value}"` : `${sigil}${value}`;
}

export function matchesFilters(s: Snippet, q: ParsedQuery): boolean {
  const groups = q.groups ?? [];
  if (q.tags.length > 0) {
    const tags = (s.tags ?? []).map((t) => t.toLowerCase());
    if (!q.tags.every((term) => tags.some((t) => t.includes(term)))) return false;
  }
  if (q.packs.length > 0) {
    const pack = (s.pack ?? "").toLowerCase();
    if (!q.packs.every((term) => pack.includes(term))) return false;
  }
  if (groups.length > 0) {
    const group = (s.group ?? "").toLowerCase();
    if (!groups.every((term) => group.includes(term))) return false;
  }
  return true;
}

// The lower-cased text a prompt's plain words are looked for in.
function hayOf(s: Snippet, pack: string): string {
  return [s.title ?? "", (s.tags ?? []).join(" "), pack, s.group ?? "", s.text ?? ""].join(" ").toLowerCase();
}

export function matchesQuery(s: Snippet, q: ParsedQuery): boolean {
  if (!matchesFilters(s, q)) return false;
  const words = queryWords(q.text);
  if (words.length === 0) return true;
  const hay = hayOf(s, s.pack ?? "");
  return words.every((w) => hay.includes(w));
}

// Each prompt record's lower-cased text, kept while the record lives: a filter typed a
// key at a time asks it of every prompt at every key, and a library's records stay the
// same objects until they change.
const hays = new WeakMap<Snippet, { pack: string; hay: string }>();

function keptHay(s: Snippet, pack: string): string {
  let kept = hays.get(s);
  if (kept?.pack !== pack) {
    kept = { pack, hay: hayOf(s, pack) };
    hays.set(s, kept);
  }
  return kept.hay;
}

/**
 * `matchesQuery` for one query over many prompts, a prompt without a pack counting as
 * in `defaultPack`: the query's words are split once and each record's text is
 * lower-cased once for all later queries.
 */
export function queryMatcher(q: ParsedQuery, defaultPack = ""): (s: Snippet) => boolean {
  const words = queryWords(q.text);
  const filters = q.tags.length > 0 || q.packs.length > 0 || (q.groups ?? []).length > 0;
  return (s) => {
    const pack = s.pack || defaultPack;
    if (filters && !matchesFilters(s.pack === pack ? s : { ...s, pack }, q)) return false;
    if (words.length === 0) return true;
    const hay = keptHay(s, pack);
    return words.every((w) => hay.includes(w));
  };
}

// How many prompts are lower-cased between two looks at the deadline (well under a
// millisecond for prompts of a kilobyte).
const HAY_CHUNK = 32;

/**
 * The lower-cased texts queryMatcher keeps, made for every prompt of `prompts` in
 * slices (for a page's spare time after it has drawn the list): the first query typed
 * then finds them made. Prompts whose text is kept already cost a look-up.
 */
export function prepareMatching(prompts: readonly Snippet[], defaultPack = ""): ListPreparation {
  let next = 0;
  return {
    step(deadline) {
      do {
        const end = Math.min(prompts.length, next + HAY_CHUNK);
        for (; next < end; next++) keptHay(prompts[next]!, prompts[next]!.pack || defaultPack);
      } while (next < prompts.length && deadline.timeRemaining() > 0);
      return next >= prompts.length;
    },
  };
}

// Whether every prompt `next` matches is also matched by `prev`, told from the queries
// alone: each word and term of `prev` lies inside one of `next` of its kind (a text
// holding the longer one holds the shorter). A filter typed a key at a time can then
// look only among the matches of the key before.
export function narrows(next: ParsedQuery, prev: ParsedQuery): boolean {
  const within = (longer: readonly string[], shorter: readonly string[]) =>
    shorter.every((w) => longer.some((l) => l.includes(w)));
  return (
    within(queryWords(next.text), queryWords(prev.text)) &&
    within(next.tags, prev.tags) &&
    within(next.packs, prev.packs) &&
    within(next.groups ?? [], prev.groups ?? [])
  );
}

export function isEmptyDraft(s: Snippet): boolean {
  // The length test first: the search asks this of every prompt on every keystroke, and
  // comparing texts of different lengths is slower than comparing two numbers.
  return s.title?.length === DRAFT_TITLE.length && s.title === DRAFT_TITLE && trim(s.text ?? "") === "" && (s.uses ?? 0) === 0;
}
