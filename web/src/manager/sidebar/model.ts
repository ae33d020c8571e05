// The sidebar's pure parts: which prompts a filter shows, the words of the status
// line, the marks in titles, the chips drawn behind the filter text and the rows of
// the tree in the order shown.
import {
  displayOrder,
  packTree,
  parseQuery,
  plural,
  sortPrompts,
  treeRows,
  type Folds,
  type OrderChoice,
  type PackNode,
  type Snippet,
  type TreeRow,
} from "../../core";
import { narrows, queryMatcher, queryWords, type ParsedQuery } from "../../core/query";
import { promptRow } from "../../core/tree";
import { lowered, originalRange } from "../../core/text";
import { DEFAULT_PACK_NAME } from "../../panel";

export interface Scope {
  pack: string;
  group?: string | undefined;
}

export const packOf = (s: Pick<Snippet, "pack">): string => s.pack || DEFAULT_PACK_NAME;

export function inScope(s: Snippet, scope: Scope | null): boolean {
  if (!scope) return true;
  return packOf(s) === scope.pack && (scope.group === undefined || s.group === scope.group);
}

export interface Filtered {
  active: boolean;
  // Every matching prompt of the library, in the order shown (none when the filter is
  // inactive).
  matches: readonly Snippet[];
  // What the sidebar shows, sorted.
  shown: readonly Snippet[];
}

// `sorted` is the library in that order when the caller keeps it (the sort is stable,
// so the matches taken from it in turn are the matches sorted).
export function filterLibrary(
  snippets: readonly Snippet[],
  query: string,
  scope: Scope | null,
  order: OrderChoice,
  sorted: readonly Snippet[] = sortPrompts(snippets, order),
): Filtered {
  return scoped(query.trim() !== "" ? filterMatches(sorted, query) : null, scope, sorted);
}

// What the sidebar shows of the matches (null: the filter is inactive) in a scope.
export function scoped(matches: readonly Snippet[] | null, scope: Scope | null, sorted: readonly Snippet[]): Filtered {
  if (!matches) return { active: false, matches: [], shown: sorted };
  return { active: true, matches, shown: scope ? matches.filter((s) => inScope(s, scope)) : matches };
}

// The matches of the last queries over each sorted library, most recent last. A filter
// is typed and taken back a key at a time: a query that narrows a kept one looks only
// among its matches, a query typed again (a Backspace) takes its kept matches, and
// matches that are a kept query's prompts come back as that query's very array, so the
// tree and the list made from it are kept while a key leaves the matches as they were.
const KEPT_QUERIES = 8;
interface KeptMatches {
  readonly key: string;
  readonly parsed: ParsedQuery;
  readonly matches: readonly Snippet[];
}
const keptMatches = new WeakMap<readonly Snippet[], KeptMatches[]>();

function sameItems(a: readonly Snippet[], b: readonly Snippet[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// The prompts of `sorted` the query matches, in that order.
export function filterMatches(sorted: readonly Snippet[], query: string): readonly Snippet[] {
  const parsed = parseQuery(query);
  const key = JSON.stringify([queryWords(parsed.text), parsed.tags, parsed.packs, parsed.groups ?? []]);
  let kept = keptMatches.get(sorted);
  if (!kept) keptMatches.set(sorted, (kept = []));
  const at = kept.findIndex((k) => k.key === key);
  if (at >= 0) {
    const [hit] = kept.splice(at, 1);
    kept.push(hit!);
    return hit!.matches;
  }
  let from: readonly Snippet[] = sorted;
  for (const k of kept) if (k.matches.length < from.length && narrows(parsed, k.parsed)) from = k.matches;
  const found = from.filter(queryMatcher(parsed, DEFAULT_PACK_NAME));
  const matches = kept.find((k) => sameItems(k.matches, found))?.matches ?? (sameItems(from, found) ? from : found);
  kept.push({ key, parsed, matches });
  if (kept.length > KEPT_QUERIES) kept.shift();
  return matches;
}

// The polite line under the filter box; null while the filter is inactive.
export function filterStatus(f: Filtered, scope: Scope | null, grouped: boolean, packCount: number): {
  text: string;
  elsewhere: number;
} | null {
  if (!f.active) return null;
  const n = f.shown.length;
  const elsewhere = scope ? f.matches.length - n : 0;
  if (n === 0 && elsewhere === 0) return { text: "No matches", elsewhere: 0 };
  if (scope) return { text: `${n} in ${scope.group ?? scope.pack}`, elsewhere };
  let text = n === 1 ? `${n} match` : `${n} matches`;
  if (grouped) text += ` in ${plural(packCount, "pack")}`;
  return { text, elsewhere: 0 };
}

// Positions to underline in a title: the first place of every word of the query's
// plain text, overlapping places merged.
export function titleMarks(title: string, queryText: string): number[] {
  const words = queryWords(queryText);
  if (words.length === 0 || !title) return [];
  const low = lowered(title);
  const marks = new Set<number>();
  for (const w of words) {
    const at = low.lower.indexOf(w);
    if (at >= 0) for (const i of originalRange(low, at, at + w.length)) marks.add(i);
  }
  return [...marks].sort((a, b) => a - b);
}

export type QueryPiece = { text: string; term?: "#" | "@" | ">" };

// The filter text split into plain runs and the terms that carry a value (#tag,
// @pack, >group, a quoted value included), drawn as chips behind the field.
export function queryPieces(query: string): QueryPiece[] {
  const pieces: QueryPiece[] = [];
  const term = /(^|\s)([#@>])("[^"]*"?|[^\s"]+)/g;
  let at = 0;
  for (let m = term.exec(query); m; m = term.exec(query)) {
    const start = m.index + m[1]!.length;
    if (start > at) pieces.push({ text: query.slice(at, start) });
    pieces.push({ text: m[2]! + m[3]!, term: m[2] as "#" | "@" | ">" });
    at = start + m[2]!.length + m[3]!.length;
  }
  if (at < query.length) pieces.push({ text: query.slice(at) });
  return pieces;
}

export interface TreeModel {
  nodes: PackNode[];
  rows: TreeRow[];
  // Prompt ids in the order shown (every shown prompt, folded or not).
  order: string[];
  // The library's prompts per pack (for "{shown} / {total}").
  totals: Map<string, number>;
}

// Counted once per library, not at every key typed into the filter.
const totalsByLibrary = new WeakMap<readonly Snippet[], Map<string, number>>();

function packTotals(all: readonly Snippet[]): Map<string, number> {
  let totals = totalsByLibrary.get(all);
  if (!totals) {
    totals = new Map();
    for (const s of all) totals.set(packOf(s), (totals.get(packOf(s)) ?? 0) + 1);
    totalsByLibrary.set(all, totals);
  }
  return totals;
}

// The tree last made from each list shown, with what else it was made from: a filter
// typed and taken back comes back to lists it showed, and their trees are taken again.
const treesByShown = new WeakMap<readonly Snippet[], { from: readonly unknown[]; tree: TreeModel }>();

export function buildTree(
  shown: readonly Snippet[],
  all: readonly Snippet[],
  packNames: readonly string[],
  grouped: boolean,
  folds: Folds,
  filtering: boolean,
): TreeModel {
  const from = [all, packNames, grouped, folds, filtering];
  const kept = treesByShown.get(shown);
  if (kept && kept.from.every((x, i) => x === from[i])) return kept.tree;
  const tree = { ...(grouped ? packRows(shown, packNames, folds, filtering) : flatRows(shown)), totals: packTotals(all) };
  treesByShown.set(shown, { from, tree });
  return tree;
}

function flatRows(shown: readonly Snippet[]): Omit<TreeModel, "totals"> {
  return { nodes: [], rows: shown.map((s) => promptRow(s, 2, "")), order: shown.map((s) => s.id) };
}

function packRows(shown: readonly Snippet[], packNames: readonly string[], folds: Folds, filtering: boolean): Omit<TreeModel, "totals"> {
  const nodes = packTree(shown, packNames, DEFAULT_PACK_NAME);
  const order: string[] = [];
  for (const node of nodes) {
    for (const s of node.ungrouped) order.push(s.id);
    for (const g of node.groups) for (const s of g.items) order.push(s.id);
  }
  return { nodes, rows: treeRows(nodes, folds, filtering), order };
}

// The library in the order the sidebar shows it, the list a move is placed in. The
// packs view reads it pack by pack, ungrouped prompts before the groups, in "Custom"
// too: storage keeps a prompt where it was added (new and imported ones at the end)
// while the tree gathers each pack and group.
export function libraryAsShown(
  list: readonly Snippet[],
  order: OrderChoice,
  grouped: boolean,
  packNames: readonly string[],
): Snippet[] {
  const sorted = displayOrder(list, order, grouped, packNames, DEFAULT_PACK_NAME);
  if (!grouped || order !== "custom") return sorted;
  return packTree(sorted, packNames, DEFAULT_PACK_NAME).flatMap((n) => [...n.ungrouped, ...n.groups.flatMap((g) => g.items)]);
}

// The range of ids between two ids in the order shown, both included; null when
// either is not shown.
export function rangeBetween(order: readonly string[], a: string, b: string): string[] | null {
  const i = order.indexOf(a);
  const j = order.indexOf(b);
  if (i < 0 || j < 0) return null;
  return order.slice(Math.min(i, j), Math.max(i, j) + 1);
}

export function moveStatus(name: string, step: -1 | 1, moved: boolean): string {
  if (moved) return `Moved "${name}" ${step < 0 ? "up" : "down"}`;
  return `"${name}" is already at the ${step < 0 ? "top" : "bottom"}`;
}
