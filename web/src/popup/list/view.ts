// The popup's list as the user moves over it: the ranked prompts laid out in
// sections, the rows that show, and the stops the selection can rest on. Pure: the
// list component draws `items`, the keys move over `stops`.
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

// A selected header, by its names: it survives a rebuild of the list.
export interface HeaderRef {
  pack: string;
  group?: string | undefined;
}

export interface ListView {
  readonly items: readonly ListItem[];
  // The visible rows, in display order; a row's number is its place here.
  readonly rows: readonly RowItem[];
  // Indices into `items` of the places the selection can rest on, in order.
  readonly stops: readonly number[];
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

export function buildView(ranked: readonly RankedEntry[], o: ViewOptions): ListView {
  const items: ListItem[] = [];
  const rows: RowItem[] = [];
  const pushRow = (entry: RankedEntry, pinnedSection: boolean, pack: string, group: string): void => {
    const item: RowItem = {
      kind: "row",
      row: rows.length,
      entry,
      pinnedSection,
      pack,
      group,
    };
    rows.push(item);
    items.push(item);
  };
  if (o.search) {
    if (ranked.length > 0) items.push({ kind: "title", key: "results", section: "results", count: ranked.length });
    for (const e of ranked) pushRow(e, false, packOfPrompt(e.s), e.s.group ?? "");
    return { items, rows, stops: stopsOf(items), search: true, foldedSections: 0 };
  }

  const pinned = ranked.filter((e) => e.s.pinned);
  if (pinned.length > 0) {
    items.push({ kind: "title", key: "pinned", section: "pinned", count: pinned.length });
    for (const e of pinned) pushRow(e, true, packOfPrompt(e.s), e.s.group ?? "");
  }

  // Per pack: its count (pinned entries included), its ungrouped entries and its groups.
  const packs = new Map<string, { count: number; loose: RankedEntry[]; groups: Map<string, RankedEntry[]> }>();
  const packFor = (name: string) => {
    let p = packs.get(name);
    if (!p) packs.set(name, (p = { count: 0, loose: [], groups: new Map() }));
    return p;
  };
  for (const e of ranked) {
    const name = packOfPrompt(e.s);
    packFor(name).count++;
  }
  for (const e of ranked) {
    if (e.s.pinned) continue;
    const p = packs.get(packOfPrompt(e.s))!;
    if (!e.s.group) p.loose.push(e);
    else {
      let g = p.groups.get(e.s.group);
      if (!g) p.groups.set(e.s.group, (g = []));
      g.push(e);
    }
  }

  let foldedSections = 0;
  const shown = [...packs.entries()].filter(([, p]) => p.loose.length + p.groups.size > 0).map(([name]) => name);
  for (const name of o.packOrder(shown)) {
    const p = packs.get(name)!;
    const packFolded = o.folds.packs.has(name);
    if (packFolded) foldedSections++;
    items.push({ kind: "pack", key: headerKey(name), pack: name, count: p.count, folded: packFolded, color: o.colorOf(name) });
    if (packFolded) continue;
    for (const e of p.loose) pushRow(e, false, name, "");
    const place = (g: string) => o.groupPlaces.get(groupKey(name, g)) ?? Number.MAX_SAFE_INTEGER;
    const groups = [...p.groups.keys()].sort((a, b) => place(a) - place(b));
    for (const g of groups) {
      const entries = p.groups.get(g)!;
      const folded = o.folds.groups.has(groupKey(name, g));
      if (folded) foldedSections++;
      items.push({ kind: "group", key: headerKey(name, g), pack: name, group: g, count: entries.length, folded });
      if (!folded) for (const e of entries) pushRow(e, false, name, g);
    }
  }
  return { items, rows, stops: stopsOf(items), search: false, foldedSections };
}

// Every item but the section titles; a plain loop, as it runs over every row at
// every keystroke.
function stopsOf(items: readonly ListItem[]): number[] {
  const stops: number[] = [];
  for (let i = 0; i < items.length; i++) if (items[i]!.kind !== "title") stops.push(i);
  return stops;
}

export function findHeader(view: ListView, ref: HeaderRef | null): number {
  if (!ref) return -1;
  const key = headerKey(ref.pack, ref.group);
  return view.items.findIndex((it) => it.kind !== "row" && it.key === key);
}

// The item index of the selection: the header when one is selected, else the row.
export function selectedItem(view: ListView, row: number, header: HeaderRef | null): number {
  if (header) return findHeader(view, header);
  const r = view.rows[row];
  return r ? view.items.indexOf(r) : -1;
}

export interface Selection {
  row: number;
  header: HeaderRef | null;
}

export function selectionAt(view: ListView, item: number, fallbackRow: number): Selection {
  const it = view.items[item];
  if (!it) return { row: fallbackRow, header: null };
  if (it.kind === "row") return { row: it.row, header: null };
  if (it.kind === "pack") return { row: fallbackRow, header: { pack: it.pack } };
  if (it.kind === "group") return { row: fallbackRow, header: { pack: it.pack, group: it.group } };
  return { row: fallbackRow, header: null };
}

// ↓ (+1) and ↑ (-1) over the stops, wrapping at both ends; from no stop, the first
// or the last.
export function moveSelection(view: ListView, sel: Selection, dir: 1 | -1): Selection {
  const { stops } = view;
  if (stops.length === 0) return sel;
  const at = stops.indexOf(selectedItem(view, sel.row, sel.header));
  const next = at < 0 ? (dir > 0 ? 0 : stops.length - 1) : (at + dir + stops.length) % stops.length;
  return selectionAt(view, stops[next]!, sel.row);
}

// The row of the same prompt in another layout of the list (the pinned copy when it
// was selected there), or -1.
export function rowOfPrompt(view: ListView, id: string, pinnedSection?: boolean): number {
  const same = view.rows.find((r) => r.entry.s.id === id && (pinnedSection === undefined || r.pinnedSection === pinnedSection));
  const any = same ?? view.rows.find((r) => r.entry.s.id === id);
  return any ? any.row : -1;
}

const inTarget = (r: RowItem, target: HeaderRef): boolean =>
  !r.pinnedSection && r.pack === target.pack && (target.group === undefined || r.group === target.group);

// The number of rows shown before the target's first item.
function rowsBefore(view: ListView, target: HeaderRef): number {
  const at = findHeader(view, target);
  if (at < 0) return 0;
  let n = 0;
  for (let i = 0; i < at; i++) if (view.items[i]!.kind === "row") n++;
  return n;
}

// Where the selected row goes when a pack or group is folded or unfolded: a row of
// another pack (or group), or a pinned one, keeps its prompt; opening moves to the
// first row of what opened; folding leaves the selection where the first row was.
export function rowAfterFold(before: ListView, after: ListView, row: number, target: HeaderRef, opening: boolean): number {
  const last = Math.max(0, after.rows.length - 1);
  const sel = before.rows[row];
  if (sel && !inTarget(sel, target)) {
    const same = rowOfPrompt(after, sel.entry.s.id, sel.pinnedSection);
    if (same >= 0) return same;
  }
  if (opening) {
    const first = after.rows.find((r) => inTarget(r, target));
    if (first) return first.row;
  }
  return Math.min(rowsBefore(before, target), last);
}

export function clampRow(view: ListView, row: number): number {
  return Math.max(0, Math.min(row, view.rows.length - 1));
}
