// Keeping the page's own prompt objects where nothing changed. A prompt's object is
// what its kept JSON text (savedText.ts) and every view memoised on the library hang
// on; a new object for an unchanged prompt costs a new text at the next whole-library
// save and a new render of every view that shows it.
import { useRef } from "react";
import type { Snippet } from "../../core";
import { sameJson } from "../../core/json";

/**
 * A library read from the native side (a command's reply, a reload), with the shown
 * prompt's object in place of every prompt that came back the same. When all came
 * back the same, in the same order, the result is `shown` itself.
 */
export function adoptLibrary(reply: readonly Snippet[], shown: readonly Snippet[]): readonly Snippet[] {
  let unchanged = reply.length === shown.length;
  let byId: Map<string, Snippet> | null = null;
  const out: Snippet[] = new Array<Snippet>(reply.length);
  for (let i = 0; i < reply.length; i++) {
    const fresh = reply[i]!;
    let mine = shown[i];
    if (mine?.id !== fresh.id) {
      byId ??= new Map(shown.map((s) => [s.id, s]));
      mine = byId.get(fresh.id);
    }
    out[i] = mine !== undefined && sameJson(mine, fresh) ? mine : fresh;
    if (out[i] !== shown[i]) unchanged = false;
  }
  return unchanged ? shown : out;
}

/** Whether two lists hold, place by place, the same prompts as far as `same` can tell. */
export function sameEach(a: readonly Snippet[], b: readonly Snippet[], same: (x: Snippet, y: Snippet) => boolean): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i] && !same(a[i]!, b[i]!)) return false;
  return true;
}

/**
 * The library as a view that shows only some fields sees it: the list it had before
 * while no prompt changed in what `same` compares, so what the view works out from
 * the list (a sort, a tree over 10,000 prompts) is not worked out again when the edit
 * touched only what it does not show (a prompt's text, say).
 */
export function useKeptList(list: readonly Snippet[], same: (x: Snippet, y: Snippet) => boolean): readonly Snippet[] {
  const kept = useRef(list);
  if (kept.current !== list && !sameEach(kept.current, list, same)) kept.current = list;
  return kept.current;
}

const sameTags = (x: readonly string[] | undefined, y: readonly string[] | undefined): boolean =>
  x === y || (x !== undefined && y !== undefined && x.length === y.length && x.every((t, i) => t === y[i]));

/** What the sidebar's rows show and sort by (its filter reads more, see useSidebar). */
export const sameRow = (x: Snippet, y: Snippet): boolean =>
  x.id === y.id &&
  x.title === y.title &&
  x.pack === y.pack &&
  x.group === y.group &&
  x.pinned === y.pinned &&
  x.uses === y.uses;

export const samePlace = (x: Snippet, y: Snippet): boolean => x.pack === y.pack && x.group === y.group;

export const sameTagList = (x: Snippet, y: Snippet): boolean => sameTags(x.tags, y.tags);
