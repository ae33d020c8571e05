// The popup's list as the user moves over it: the ranked prompts laid out in
// sections, the rows that show, and the stops the selection can rest on (every item
// but the section titles). Pure: the list component draws `items`.
import { DEFAULT_PACK_NAME } from "../../core/packNames";
import type { RankedEntry } from "../../core/rank";
import { groupKey, type Folds } from "../../core/tree";
import type { Snippet } from "../../core/types";

export type ListItem =
  | { kind: "title"; key: string; section: "pinned" | "results"; count: number }
  | { kind: "pack"; key: string; pack: string; count: number; folded: boolean; color: string | null }
  | { kind: "group"; key: string; pack: string; group: string; count: number; folded: boolean }
  // A row has no key of its own: the list goes by its place, and a text made for each of
  // 10,000 rows at every keystroke would cost more than the rows drawn.
  | { kind: "row"; row: number; entry: RankedEntry; pinnedSection: boolean; pack: string; group: string };

export type HeaderItem = Extract<ListItem, { kind: "pack" | "group" }>;
export type RowItem = Extract<ListItem, { kind: "row" }>;
export type TitleItem = Extract<ListItem, { kind: "title" }>;

// A selected header, by its names: it survives a rebuild of the list.
export interface HeaderRef {
  pack: string;
  group?: string | undefined;
}

// Items by place, each made when first asked for: a list of 12,000 matches draws a
// dozen rows, and an object for every row at every keystroke cost more than drawing them.
export interface Items<T> {
  readonly length: number;
  at(i: number): T | undefined;
}

export interface ListView {
  // Titles, headers and rows in display order.
  readonly items: Items<ListItem>;
  // The visible rows, in display order; a row's number is its place here.
  readonly rows: Items<RowItem>;
  // The titles and headers by item index, in display order: few, made with the view.
  readonly headers: ReadonlyMap<number, TitleItem | HeaderItem>;
  // The item index of a row, or -1.
  itemOfRow(row: number): number;
  // The ranked entry of a row, without making its item.
  entryOfRow(row: number): RankedEntry | undefined;
  // True while the query has words: one "Results" section, nothing folds.
  readonly search: boolean;
  // Folded packs plus folded groups of open packs.
  readonly foldedSections: number;
}

export interface ViewOptions {
  search: boolean;
  // The order of the packs (registry order when arranged, else alphabetical).
  packOrder: (names: readonly string[]) => string[];
  // Where each group first appears in the library (`groupOrder`).
  groupPlaces: ReadonlyMap<string, number>;
  // The folds in force; none while searching.
  folds: Folds;
  colorOf: (pack: string) => string | null;
}

export const packOfPrompt = (s: Pick<Snippet, "pack">): string => (s.pack ? s.pack : DEFAULT_PACK_NAME);

export function headerKey(pack: string, group?: string): string {
  return group ? `g:${groupKey(pack, group)}` : `p:${pack}`;
}

// Rows that follow one another under one header: where they start among the rows and
// among the items, and their section (a pack and group of null: each row's own, as in
// the pinned section and the search results).
interface Run {
  readonly firstRow: number;
  readonly firstItem: number;
  readonly pinnedSection: boolean;
  readonly pack: string | null;
  readonly group: string | null;
}

// The last of the runs whose `key` is at or before `at` (runs are in display order).
function lastRunFrom(runs: readonly Run[], key: "firstRow" | "firstItem", at: number): Run | undefined {
  let lo = 0;
  let hi = runs.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (runs[mid]![key] <= at) lo = mid;
    else hi = mid - 1;
  }
  return runs[lo];
}

// The list as laid out: the entries of its rows in display order, the runs they form
// and the headers between them. Built by `header` and `run` calls in display order.
class Layout implements ListView {
  readonly headers = new Map<number, TitleItem | HeaderItem>();
  readonly rows: Items<RowItem>;
  readonly items: Items<ListItem>;
  foldedSections = 0;
  private readonly runs: Run[] = [];
  // The row items made so far: a row keeps its object while the view lives.
  private readonly made = new Map<number, RowItem>();
  // Rows placed so far, while the layout is built.
  private placed = 0;

  constructor(
    private readonly entries: readonly RankedEntry[],
    readonly search: boolean,
  ) {
    const headers = this.headers;
    this.rows = { length: entries.length, at: (r) => this.row(r) };
    this.items = {
      get length() {
        return entries.length + headers.size;
      },
      at: (i) => this.item(i),
    };
  }

  // The next item is this title or header.
  header(item: TitleItem | HeaderItem): void {
    this.headers.set(this.headers.size + this.placed, item);
  }

  // The next `count` rows are a run of this section.
  run(count: number, pinnedSection: boolean, pack: string | null, group: string | null): void {
    if (count === 0) return;
    this.runs.push({ firstRow: this.placed, firstItem: this.headers.size + this.placed, pinnedSection, pack, group });
    this.placed += count;
  }

  entryOfRow(row: number): RankedEntry | undefined {
    return row >= 0 ? this.entries[row] : undefined;
  }

  itemOfRow(row: number): number {
    if (row < 0 || row >= this.entries.length) return -1;
    const run = lastRunFrom(this.runs, "firstRow", row)!;
    return run.firstItem + (row - run.firstRow);
  }

  private row(r: number): RowItem | undefined {
    if (r < 0 || r >= this.entries.length) return undefined;
    let item = this.made.get(r);
    if (item) return item;
    const run = lastRunFrom(this.runs, "firstRow", r)!;
    const entry = this.entries[r]!;
    item = {
      kind: "row",
      row: r,
      entry,
      pinnedSection: run.pinnedSection,
      pack: run.pack ?? packOfPrompt(entry.s),
      group: run.group ?? entry.s.group ?? "",
    };
    this.made.set(r, item);
    return item;
  }

  private item(i: number): ListItem | undefined {
    const header = this.headers.get(i);
    if (header) return header;
    if (i < 0 || i >= this.items.length) return undefined;
    const run = lastRunFrom(this.runs, "firstItem", i)!;
    return this.row(run.firstRow + (i - run.firstItem));
  }
}

// The first `n` items (fewer when there are fewer).
export function firstItems<T>(items: Items<T>, n: number): T[] {
  const out: T[] = [];
  for (let i = 0; i < Math.min(n, items.length); i++) out.push(items.at(i)!);
  return out;
}

// Search results are one section in ranked order, laid out with no work per row; the
// list without words is the pinned rows, then the packs with their loose rows and groups.
export function buildView(ranked: readonly RankedEntry[], o: ViewOptions): ListView {
  if (o.search) {
    const view = new Layout(ranked, true);
    if (ranked.length > 0) view.header({ kind: "title", key: "results", section: "results", count: ranked.length });
    view.run(ranked.length, false, null, null);
    return view;
  }

  // Per pack: its count (pinned entries included), its ungrouped entries and its groups.
  const pinned: RankedEntry[] = [];
  const packs = new Map<string, { count: number; loose: RankedEntry[]; groups: Map<string, RankedEntry[]> }>();
  for (const e of ranked) {
    const name = packOfPrompt(e.s);
    let p = packs.get(name);
    if (!p) packs.set(name, (p = { count: 0, loose: [], groups: new Map() }));
    p.count++;
    if (e.s.pinned) pinned.push(e);
    else if (!e.s.group) p.loose.push(e);
    else {
      let g = p.groups.get(e.s.group);
      if (!g) p.groups.set(e.s.group, (g = []));
      g.push(e);
    }
  }

  // The sections in display order: a title or header and the entries shown under it.
  interface Section {
    header: TitleItem | HeaderItem;
    entries: readonly RankedEntry[];
    pinned: boolean;
    pack: string | null;
    group: string | null;
  }
  const sections: Section[] = [];
  if (pinned.length > 0) {
    const header: TitleItem = { kind: "title", key: "pinned", section: "pinned", count: pinned.length };
    sections.push({ header, entries: pinned, pinned: true, pack: null, group: null });
  }
  let foldedSections = 0;
  const shown = [...packs.entries()].filter(([, p]) => p.loose.length + p.groups.size > 0).map(([name]) => name);
  for (const name of o.packOrder(shown)) {
    const p = packs.get(name)!;
    const packFolded = o.folds.packs.has(name);
    if (packFolded) foldedSections++;
    const header: HeaderItem = { kind: "pack", key: headerKey(name), pack: name, count: p.count, folded: packFolded, color: o.colorOf(name) };
    sections.push({ header, entries: packFolded ? [] : p.loose, pinned: false, pack: name, group: "" });
    if (packFolded) continue;
    const place = (g: string) => o.groupPlaces.get(groupKey(name, g)) ?? Number.MAX_SAFE_INTEGER;
    const groups = [...p.groups.keys()].sort((a, b) => place(a) - place(b));
    for (const g of groups) {
      const entries = p.groups.get(g)!;
      const folded = o.folds.groups.has(groupKey(name, g));
      if (folded) foldedSections++;
      const group: HeaderItem = { kind: "group", key: headerKey(name, g), pack: name, group: g, count: entries.length, folded };
      sections.push({ header: group, entries: folded ? [] : entries, pinned: false, pack: name, group: g });
    }
  }

  const rows: RankedEntry[] = [];
  for (const s of sections) for (const e of s.entries) rows.push(e);
  const view = new Layout(rows, false);
  for (const s of sections) {
    view.header(s.header);
    view.run(s.entries.length, s.pinned, s.pack, s.group);
  }
  view.foldedSections = foldedSections;
  return view;
}

export function findHeader(view: ListView, ref: HeaderRef | null): number {
  if (!ref) return -1;
  const key = headerKey(ref.pack, ref.group);
  for (const [at, it] of view.headers) if (it.kind !== "title" && it.key === key) return at;
  return -1;
}

// The item index of the selection: the header when one is selected, else the row.
export function selectedItem(view: ListView, row: number, header: HeaderRef | null): number {
  return header ? findHeader(view, header) : view.itemOfRow(row);
}

export interface Selection {
  row: number;
  header: HeaderRef | null;
}

export function selectionAt(view: ListView, item: number, fallbackRow: number): Selection {
  const it = view.items.at(item);
  if (!it) return { row: fallbackRow, header: null };
  if (it.kind === "row") return { row: it.row, header: null };
  if (it.kind === "pack") return { row: fallbackRow, header: { pack: it.pack } };
  if (it.kind === "group") return { row: fallbackRow, header: { pack: it.pack, group: it.group } };
  return { row: fallbackRow, header: null };
}

const isStop = (view: ListView, item: number): boolean => view.headers.get(item)?.kind !== "title";

// ↓ (+1) and ↑ (-1) over the stops, wrapping at both ends; from no stop, the first
// or the last.
export function moveSelection(view: ListView, sel: Selection, dir: 1 | -1): Selection {
  const count = view.items.length;
  const at = selectedItem(view, sel.row, sel.header);
  // From no stop the walk starts just outside the end it goes to first.
  let next = at >= 0 && isStop(view, at) ? at : dir > 0 ? -1 : count;
  for (let tries = 0; tries < count; tries++) {
    next = (next + dir + count) % count;
    if (isStop(view, next)) return selectionAt(view, next, sel.row);
  }
  return sel;
}

// The row of the same prompt in another layout of the list (the pinned copy when it
// was selected there), or -1.
export function rowOfPrompt(view: ListView, id: string, pinnedSection?: boolean): number {
  let any = -1;
  for (let r = 0; r < view.rows.length; r++) {
    if (view.entryOfRow(r)!.s.id !== id) continue;
    if (pinnedSection === undefined || view.rows.at(r)!.pinnedSection === pinnedSection) return r;
    if (any < 0) any = r;
  }
  return any;
}

const inTarget = (r: RowItem, target: HeaderRef): boolean =>
  !r.pinnedSection && r.pack === target.pack && (target.group === undefined || r.group === target.group);

// The number of rows shown before the target's first item.
function rowsBefore(view: ListView, target: HeaderRef): number {
  const at = findHeader(view, target);
  if (at < 0) return 0;
  let headers = 0;
  for (const i of view.headers.keys()) if (i < at) headers++;
  return at - headers;
}

// Where the selected row goes when a pack or group is folded or unfolded: a row of
// another pack (or group), or a pinned one, keeps its prompt; opening moves to the
// first row of what opened; folding leaves the selection where the first row was.
export function rowAfterFold(before: ListView, after: ListView, row: number, target: HeaderRef, opening: boolean): number {
  const last = Math.max(0, after.rows.length - 1);
  const sel = before.rows.at(row);
  if (sel && !inTarget(sel, target)) {
    const same = rowOfPrompt(after, sel.entry.s.id, sel.pinnedSection);
    if (same >= 0) return same;
  }
  if (opening) {
    for (let r = 0; r < after.rows.length; r++) if (inTarget(after.rows.at(r)!, target)) return r;
  }
  return Math.min(rowsBefore(before, target), last);
}

export function clampRow(view: ListView, row: number): number {
  return Math.max(0, Math.min(row, view.rows.length - 1));
}
