// The orders of prompts and packs, and the moves of a prompt and a pack. Nothing here
// changes the lists it is given: every result is a new list, and a regrouped prompt
// is a copy.
import { nameCollator, titleCollator } from "./locale";
import type { OrderChoice, Snippet } from "./types";

type Titled = Pick<Snippet, "title">;

export function compareTitles(a: Titled, b: Titled, locale?: string): number {
  return titleCollator(locale).compare(a.title ?? "", b.title ?? "");
}

// Collation costs far more than comparing two numbers, and the popup sorts the library
// on every keystroke. A locale's collation is one fixed order, so the places of the
// titles in it are kept and reused as long as every title to sort has one; a title
// without one rebuilds the places from the titles at hand.
const placesByLocale = new Map<string, Map<string, number>>();

// The place of each title in the collation order; titles the collation finds equal
// share a place.
// `more` may name further titles to place while the places are made anew (the whole
// library, when `titles` is a filtered part of it), so that the next call finds them.
export function titlePlaces(
  titles: readonly string[],
  locale?: string,
  more: () => readonly string[] = () => [],
): ReadonlyMap<string, number> {
  const key = locale ?? "";
  let places = placesByLocale.get(key);
  if (!places || titles.some((t) => !places!.has(t))) {
    const compare = titleCollator(locale).compare;
    const sorted = [...new Set([...titles, ...more()])].sort(compare);
    places = new Map();
    let place = 0;
    sorted.forEach((t, i) => {
      if (i > 0 && compare(sorted[i - 1]!, t) !== 0) place = i;
      places!.set(t, place);
    });
    placesByLocale.set(key, places);
  }
  return places;
}

export function sortPrompts<T extends Snippet>(prompts: readonly T[], order: OrderChoice | string, locale?: string): T[] {
  const list = [...prompts];
  if (order === "custom") return list;
  const byTitle = order === "title";
  const places = titlePlaces(list.map((p) => p.title ?? ""), locale);
  const keyed = list.map((p) => ({
    p,
    pin: p.pinned ? 0 : 1,
    uses: byTitle ? 0 : -(p.uses ?? 0),
    place: places.get(p.title ?? "")!,
  }));
  // Array.prototype.sort is stable: prompts equal under every key keep their order.
  keyed.sort((a, b) => a.pin - b.pin || a.uses - b.uses || a.place - b.place);
  return keyed.map((k) => k.p);
}

// Arranged packs first in their arranged order, every other pack after them
// alphabetically (without numeric collation: "Pack 10" before "Pack 9").
export function orderPacks(names: readonly string[], arranged?: readonly string[] | null, locale?: string): string[] {
  const rank = new Map<string, number>();
  if (arranged) arranged.forEach((n, i) => rank.set(n, i));
  const unlisted = rank.size;
  const rankOf = (n: string): number => (arranged ? (rank.get(n) ?? unlisted) : 0);
  const collator = nameCollator(locale);
  return [...names].sort((a, b) => rankOf(a) - rankOf(b) || collator.compare(a, b));
}

export function movePack(names: readonly string[], name: string, target: string, after: boolean): string[] {
  if (name === target || !names.includes(name)) return [...names];
  const rest = names.filter((n) => n !== name);
  const at = rest.indexOf(target);
  if (at < 0) return [...names];
  rest.splice(after ? at + 1 : at, 0, name);
  return rest;
}

export function placePrompt<T extends Snippet>(
  prompts: readonly T[],
  id: string,
  targetId: string,
  after: boolean,
  takeGroup: boolean,
): T[] | null {
  if (id === targetId) return null;
  const from = prompts.findIndex((p) => p.id === id);
  if (from < 0) return null;
  const rest = [...prompts];
  let [moved] = rest.splice(from, 1);
  const at = rest.findIndex((p) => p.id === targetId);
  if (at < 0 || !moved) return null;
  const target = rest[at]!;
  if (takeGroup && (target.group ?? "") !== (moved.group ?? "")) moved = { ...moved, group: target.group ?? "" };
  rest.splice(after ? at + 1 : at, 0, moved);
  return rest;
}
