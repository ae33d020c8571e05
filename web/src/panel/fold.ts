// Which packs and groups a page shows folded, kept in local storage so that a page
// opens as it was left. Each page has its own pair of keys; the manager also carries
// folds to a pack's or group's new name in the popup's keys (the mirror), which the
// popup sees the next time it reads them.
import { groupKey } from "../core/tree";
import type { Folds } from "../core/tree";
import { readStored, readStoredList, STORAGE_KEYS, writeStored, writeStoredList } from "./storage";

export interface FoldKeys {
  readonly packs: string;
  readonly groups: string;
}

export const MANAGER_FOLD_KEYS: FoldKeys = Object.freeze({
  packs: STORAGE_KEYS.collapsedPacks,
  groups: STORAGE_KEYS.collapsedGroups,
});

export const POPUP_FOLD_KEYS: FoldKeys = Object.freeze({
  packs: STORAGE_KEYS.popupCollapsedPacks,
  groups: STORAGE_KEYS.popupCollapsedGroups,
});

export function toggleInSet<T>(set: ReadonlySet<T>, value: T): Set<T> {
  const next = new Set(set);
  if (next.has(value)) next.delete(value);
  else next.add(value);
  return next;
}

export interface FoldState {
  // The current folds; every change replaces this object.
  readonly folds: Folds;
  togglePackFold(pack: string): Folds;
  toggleGroupFold(key: string): Folds;
  setAll(packs: Iterable<string>, groups: Iterable<string>): Folds;
  unfold(pack: string, group?: string | null): Folds;
  carryPackFolds(from: string, to: string): Folds;
  carryGroupFold(pack: string, from: string, to: string): Folds;
}

// Each entry once, in the order stored.
function readSet(key: string): Set<string> {
  return new Set(readStoredList(key) ?? []);
}

// A pack's group keys all begin with the pack's name and U+0000.
function packMapper(from: string, to: string): (entry: string) => string {
  const prefix = groupKey(from, "");
  return (key) => (key.startsWith(prefix) ? groupKey(to, key.slice(prefix.length)) : key);
}

function renameIn(set: ReadonlySet<string>, map: (entry: string) => string): Set<string> {
  return new Set([...set].map(map));
}

// Rewrites a stored list of the other page. A list that is not a JSON array is not
// ours to repair: it stays as it is. Entries are kept as they are mapped, duplicates
// included; the other page reads them as one.
function carryStored(key: string, map: (entry: string) => string): void {
  const raw = readStored(key);
  let list: unknown = [];
  if (raw !== null) {
    try {
      list = JSON.parse(raw);
    } catch {
      return;
    }
  }
  if (!Array.isArray(list)) return;
  writeStored(key, JSON.stringify(list.map((e: unknown) => (typeof e === "string" ? map(e) : e))));
}

export function foldState(keys: FoldKeys, mirror?: FoldKeys | null): FoldState {
  let folds: Folds = { packs: readSet(keys.packs), groups: readSet(keys.groups) };
  const setPacks = (packs: ReadonlySet<string>): void => {
    folds = { ...folds, packs };
    writeStoredList(keys.packs, packs);
  };
  const setGroups = (groups: ReadonlySet<string>): void => {
    folds = { ...folds, groups };
    writeStoredList(keys.groups, groups);
  };
  return {
    get folds() {
      return folds;
    },
    togglePackFold(pack) {
      setPacks(toggleInSet(folds.packs, pack));
      return folds;
    },
    toggleGroupFold(key) {
      setGroups(toggleInSet(folds.groups, key));
      return folds;
    },
    setAll(packs, groups) {
      setPacks(new Set(packs));
      setGroups(new Set(groups));
      return folds;
    },
    unfold(pack, group) {
      if (folds.packs.has(pack)) {
        const packs = new Set(folds.packs);
        packs.delete(pack);
        setPacks(packs);
      }
      const key = group ? groupKey(pack, group) : null;
      if (key !== null && folds.groups.has(key)) {
        const groups = new Set(folds.groups);
        groups.delete(key);
        setGroups(groups);
      }
      return folds;
    },
    carryPackFolds(from, to) {
      const packName = (entry: string): string => (entry === from ? to : entry);
      const groupName = packMapper(from, to);
      setPacks(renameIn(folds.packs, packName));
      setGroups(renameIn(folds.groups, groupName));
      if (mirror) {
        carryStored(mirror.packs, packName);
        carryStored(mirror.groups, groupName);
      }
      return folds;
    },
    carryGroupFold(pack, from, to) {
      const oldKey = groupKey(pack, from);
      const newKey = groupKey(pack, to);
      const groupName = (entry: string): string => (entry === oldKey ? newKey : entry);
      setGroups(renameIn(folds.groups, groupName));
      if (mirror) carryStored(mirror.groups, groupName);
      return folds;
    },
  };
}
