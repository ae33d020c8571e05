// Filter terms put into and taken out of the query by clicking a header's filter
// button or a tag chip.
import { filterTerm } from "../../core/query";
import { isWhitespace } from "../../core/text";

const SIGILS = new Set(["#", "@", ">"]);

// The query's pieces: words, and terms whose quoted value (closed) counts as one piece.
export function queryPieces(query: string): string[] {
  const out: string[] = [];
  let i = 0;
  while (i < query.length) {
    if (isWhitespace(query[i]!)) {
      i++;
      continue;
    }
    let end = -1;
    if (SIGILS.has(query[i]!) && query[i + 1] === '"') {
      const close = query.indexOf('"', i + 2);
      if (close >= 0) end = close + 1;
    }
    if (end < 0) {
      end = i;
      while (end < query.length && !isWhitespace(query[end]!)) end++;
    }
    out.push(query.slice(i, end));
    i = end;
  }
  return out;
}

// Removes every piece equal to the term (ignoring case), or appends the term when
// there was none. What remains ends in one blank, ready for the next word.
export function toggleTerm(query: string, sigil: string, name: string): string {
  const term = filterTerm(sigil, name.toLowerCase());
  const low = term.toLowerCase();
  const pieces = queryPieces(query);
  const kept = pieces.filter((p) => p.toLowerCase() !== low);
  if (kept.length === pieces.length) kept.push(term);
  return kept.length === 0 ? "" : `${kept.join(" ")} `;
}

export function hasTerm(query: string, sigil: string, name: string): boolean {
  const low = filterTerm(sigil, name.toLowerCase()).toLowerCase();
  return queryPieces(query).some((p) => p.toLowerCase() === low);
}

// Which fold set a query uses: none with words, the stored one when empty, and for a
// query of terms only a set of its own, named by its terms.
export function foldScope(parsed: { text: string; tags: string[]; packs: string[]; groups?: string[] }): "search" | "stored" | string {
  if (parsed.text !== "") return "search";
  const terms = [...parsed.tags.map((t) => `#${t}`), ...parsed.packs.map((t) => `@${t}`), ...(parsed.groups ?? []).map((t) => `>${t}`)];
  if (terms.length === 0) return "stored";
  return JSON.stringify(terms.sort());
}
