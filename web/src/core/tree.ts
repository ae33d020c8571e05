// The pack → group → prompt tree of the library and its sidebar rows. Pack and group
// names compare exactly (case and all); a prompt without a pack belongs to the
// default pack name the caller gives ("My prompts" on both pages).
import { nameCollator } from "./locale";
import { orderPacks, sortPrompts } from "./order";
import type { OrderChoice, Snippet } from "./types";

export interface GroupNode<T = Snippet> {
  name: string;
  items: T[];
}

export interface PackNode<T = Snippet> {
  name: string;
  count: number;
  ungrouped: T[];
  groups: GroupNode<T>[];
}

export interface Folds {
  readonly packs: ReadonlySet<string>;
  readonly groups: ReadonlySet<string>;
}

export type TreeRow =
  | { kind: "pack"; key: string; name: string; count: number; level: 1; expanded: boolean; hasChildren: boolean }
  | {
      kind: "group";
      key: string;
      pack: string;
      group: string;
      count: number;
      level: 2;
      expanded: boolean;
      hasChildren: boolean;
      parent: string;
    }
  | { kind: "prompt"; key: string; id: string; level: 2 | 3; parent: string };

export function packOf(p: Pick<Snippet, "pack">, defaultName: string): string {
  return p.pack ? p.pack : defaultName;
}

// Pack name, U+0000, group name: every key of one pack begins with the pack name and
// U+0000, which lets folds follow a renamed pack.
export function groupKey(pack: string, group: string): string {
  return `${pack}\u0000${group}`;
}

export function packTree<T extends Snippet>(
  prompts: readonly T[],
  packNames: readonly string[],
  defaultName: string,
  locale?: string,
): PackNode<T>[] {
  const nodes = new Map<string, { node: PackNode<T>; groups: Map<string, GroupNode<T>> }>();
  const nodeFor = (name: string) => {
    let entry = nodes.get(name);
    if (!entry) {
      entry = { node: { name, count: 0, ungrouped: [], groups: [] }, groups: new Map() };
      nodes.set(name, entry);
    }
    return entry;
  };
  for (const name of packNames) nodeFor(name);
  for (const p of prompts) {
    const entry = nodeFor(packOf(p, defaultName));
    entry.node.count++;
    const g = p.group ?? "";
    if (g === "") {
      entry.node.ungrouped.push(p);
      continue;
    }
    let group = entry.groups.get(g);
    if (!group) {
      group = { name: g, items: [] };
      entry.groups.set(g, group);
      entry.node.groups.push(group);
    }
    group.items.push(p);
  }
  return orderPacks([...nodes.keys()], packNames, locale).map((n) => nodes.get(n)!.node);
}

export function groupOrder(prompts: readonly Snippet[], defaultName: string): Map<string, number> {
  const order = new Map<string, number>();
  for (const p of prompts) {
    if (!p.group) continue;
    const key = groupKey(packOf(p, defaultName), p.group);
    if (!order.has(key)) order.set(key, order.size);
  }
  return order;
}

export function groupsIn(prompts: readonly Snippet[], pack: string, defaultName: string, locale?: string): string[] {
  const names = new Set<string>();
  for (const p of prompts) if (p.group && packOf(p, defaultName) === pack) names.add(p.group);
  return [...names].sort(nameCollator(locale).compare);
}

// The row of each prompt record, kept while the record lives: the rows are made again
// at every key typed into the manager's filter, and a kept row keeps its key string,
// whose hash the list's lookups by key then find already made.
const promptRows = new WeakMap<Snippet, Extract<TreeRow, { kind: "prompt" }>>();

export function promptRow(p: Snippet, level: 2 | 3, parent: string): TreeRow {
  let row = promptRows.get(p);
  if (row?.id !== p.id || row.level !== level || row.parent !== parent) {
    row = { kind: "prompt", key: `snip:${p.id}`, id: p.id, level, parent };
    promptRows.set(p, row);
  }
  return row;
}

export function treeRows(nodes: readonly PackNode[], folds: Folds, filtering: boolean): TreeRow[] {
  const rows: TreeRow[] = [];
  for (const node of nodes) {
    const packKey = `pack:${node.name}`;
    const expanded = filtering ? node.count > 0 : !folds.packs.has(node.name);
    rows.push({ kind: "pack", key: packKey, name: node.name, count: node.count, level: 1, expanded, hasChildren: node.count > 0 });
    if (!expanded) continue;
    for (const p of node.ungrouped) rows.push(promptRow(p, 2, packKey));
    for (const g of node.groups) {
      const key = groupKey(node.name, g.name);
      const groupRow = `group:${key}`;
      const open = filtering || !folds.groups.has(key);
      rows.push({
        kind: "group",
        key: groupRow,
        pack: node.name,
        group: g.name,
        count: g.items.length,
        level: 2,
        expanded: open,
        hasChildren: g.items.length > 0,
        parent: packKey,
      });
      if (open) for (const p of g.items) rows.push(promptRow(p, 3, groupRow));
    }
  }
  return rows;
}

export function displayOrder<T extends Snippet>(
  prompts: readonly T[],
  order: OrderChoice | string,
  grouped: boolean,
  packNames: readonly string[],
  defaultName: string,
  locale?: string,
): T[] {
  if (order === "custom") return [...prompts];
  const sorted = sortPrompts(prompts, order, locale);
  if (!grouped) return sorted;
  const out: T[] = [];
  for (const node of packTree(sorted, packNames, defaultName, locale)) {
    out.push(...node.ungrouped);
    for (const g of node.groups) out.push(...g.items);
  }
  return out;
}

export function moveGroup<T extends Snippet>(
  prompts: readonly T[],
  pack: string,
  group: string,
  step: number,
  defaultName: string,
): T[] | null {
  const places: number[] = [];
  const own: T[] = [];
  prompts.forEach((p, i) => {
    if (packOf(p, defaultName) === pack) {
      places.push(i);
      own.push(p);
    }
  });
  const node = packTree(own, [], defaultName)[0];
  if (!node) return null;
  const i = node.groups.findIndex((g) => g.name === group);
  const j = i + step;
  if (i < 0 || j < 0 || j >= node.groups.length) return null;
  const groups = [...node.groups];
  [groups[i], groups[j]] = [groups[j]!, groups[i]!];
  const sequence = [...node.ungrouped, ...groups.flatMap((g) => g.items)];
  const out = [...prompts];
  places.forEach((place, k) => {
    out[place] = sequence[k]!;
  });
  return out;
}
