// The list's state: the query, the ranking, the folds (stored, or kept apart for a
// query of terms only), the selection and the keyboard mode.
import { useEffect, useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { orderPacks } from "../../core/order";
import { parseQuery } from "../../core/query";
import { DEFAULT_SLOTS, RANKING_PART, rankSnippets, slotEntries, startRanking, type RankedEntry } from "../../core/rank";
import type { Snippet } from "../../core/types";
import { groupKey, groupOrder, type Folds } from "../../core/tree";
import { BURST_GAP_MS } from "../../core/typing";
import { DEFAULT_PACK_NAME } from "../../core/packNames";
import { foldState, POPUP_FOLD_KEYS } from "../../panel/fold";
import type { PopupData } from "../store";
import { foldScope } from "../search/terms";
import {
  buildView,
  clampRow,
  findHeader,
  moveSelection,
  rowAfterFold,
  rowOfPrompt,
  type HeaderRef,
  type ListView,
  type Selection,
} from "./view";

const NO_FOLDS: Folds = { packs: new Set(), groups: new Set() };

export interface ListState {
  query: string;
  parsed: ReturnType<typeof parseQuery>;
  // The query of the list drawn: the one typed, or the one before while its ranking is
  // under way (the rows' excerpts and tag marks follow it).
  drawnQuery: ReturnType<typeof parseQuery>;
  ranked: readonly RankedEntry[];
  view: ListView;
  slots: ReadonlyMap<string, number>;
  slotList: readonly RankedEntry[];
  sel: Selection;
  keyboard: boolean;
  setQuery(q: string): void;
  select(sel: Selection): void;
  setKeyboard(on: boolean): void;
  move(dir: 1 | -1): void;
  // `selectHeader`: the folded or unfolded header becomes the selection.
  toggleFold(target: HeaderRef, selectHeader?: boolean): void;
  unfoldAll(): void;
  // The selection lands on this prompt once the next library arrives.
  followPrompt(id: string): void;
  // Back to no query, the first row, the stored folds. Returns what puts the query,
  // the selection and the folds kept apart back as they were.
  reset(): () => void;
  // The stored folds read again: the manager may have changed them meanwhile.
  readFolds(): void;
}

export function useListState(data: PopupData): ListState {
  const stored = useRef(foldState(POPUP_FOLD_KEYS));
  const [storedFolds, setStoredFolds] = useState<Folds>(() => stored.current.folds);
  const [transient, setTransient] = useState<{ scope: string; folds: Folds }>({ scope: "", folds: NO_FOLDS });
  const [query, setQueryRaw] = useState("");
  const [sel, setSel] = useState<Selection>({ row: 0, header: null });
  const [keyboard, setKeyboard] = useState(false);
  // A prompt the selection should land on once the list next changes (after a pin,
  // an undo or a fold), by id.
  const [follow, setFollow] = useState<{ id: string; from: readonly unknown[] } | null>(null);

  const parsed = useMemo(() => parseQuery(query), [query]);
  const scope = foldScope(parsed);
  const folds = scope === "search" ? NO_FOLDS : scope === "stored" ? storedFolds : transient.scope === scope ? transient.folds : NO_FOLDS;

  // The list with no query is the one every summon comes back to: what is made for it
  // is kept while queries are typed, so a summon over the same library and folds draws
  // it without ranking and laying it out again.
  const browsing = query === "";
  const drawn = useRef<Drawn | null>(null);
  const recent = useRef(new RecentRankings()).current;
  const later = useLaterRanking(browsing ? null : query, data.prompts, drawn, recent);
  const ranked = useBrowseMemo(browsing, () => later?.ranked ?? recent.rank(query, data.prompts), [query, data.prompts, later?.ranked]);
  if (!later?.stale) recent.keep(query, data.prompts, ranked);
  // While the query's ranking is under way the list stays as drawn, sections and all.
  const staleView = later?.stale ? drawn.current!.view : null;
  const drawnQuery = later?.stale ? drawn.current!.query : parsed;
  const places = useMemo(() => groupOrder(data.prompts, DEFAULT_PACK_NAME), [data.prompts]);
  const colors = useMemo(() => new Map(data.packs.map((p) => [p.name, p.color ?? null])), [data.packs]);
  const arrangedNames = useMemo(() => (data.arranged ? data.packs.map((p) => p.name) : null), [data.arranged, data.packs]);

  const makeView = (f: Folds): ListView =>
    buildView(ranked, {
      search: scope === "search",
      packOrder: (names) => orderPacks(names, arrangedNames),
      groupPlaces: places,
      folds: f,
      colorOf: (name) => colors.get(name) ?? null,
    });
  const view = useBrowseMemo(browsing, () => staleView ?? makeView(folds), [ranked, scope, folds, places, colors, arrangedNames, staleView]);
  drawn.current = { prompts: data.prompts, ranked, view, query: drawnQuery };

  const { slotList, slots } = useBrowseMemo(browsing, () => {
    // While searching, the rows are the ranked prompts in their order and none is a
    // draft, so the first rows hold the slots: no set of every row per keystroke.
    const rows = view.search ? Math.min(DEFAULT_SLOTS, view.rows.length) : view.rows.length;
    const ids = new Set<string>();
    for (let r = 0; r < rows; r++) ids.add(view.entryOfRow(r)!.s.id);
    const list = slotEntries(ranked, ids);
    return { slotList: list, slots: new Map(list.map((e, i) => [e.s.id, i + 1])) };
  }, [ranked, view]);

  // The selection stays within the rows; a header that left the list lets go.
  let current = sel;
  const following = follow !== null && follow.from !== data.prompts;
  if (following) {
    const at = rowOfPrompt(view, follow.id);
    if (at >= 0) current = { row: at, header: null };
  }
  if (current.header && findHeader(view, current.header) < 0) current = { ...current, header: null };
  if (view.rows.length > 0 && current.row > view.rows.length - 1) current = { ...current, row: clampRow(view, current.row) };
  if (current !== sel) setSel(current);
  if (following) setFollow(null);

  // The same folds keep their object, and with it the list kept for them.
  const readFolds = (): void => {
    stored.current = foldState(POPUP_FOLD_KEYS);
    const read = stored.current.folds;
    setStoredFolds((shown) => (sameFolds(shown, read) ? shown : read));
  };

  const setFolds = (next: Folds): void => {
    if (scope === "stored") {
      setStoredFolds(stored.current.setAll(next.packs, next.groups));
    } else if (scope !== "search") setTransient({ scope, folds: next });
  };

  return {
    query,
    parsed,
    drawnQuery,
    ranked,
    view,
    slots,
    slotList,
    sel: current,
    keyboard,
    setQuery(q) {
      if (q === query) return;
      setQueryRaw(q);
      setSel({ row: 0, header: null });
    },
    select: setSel,
    setKeyboard,
    move(dir) {
      setKeyboard(true);
      setSel(moveSelection(view, current, dir));
    },
    toggleFold(target, selectHeader = false) {
      if (scope === "search") return;
      const opening = target.group === undefined ? folds.packs.has(target.pack) : folds.groups.has(groupKey(target.pack, target.group));
      const next: Folds =
        target.group === undefined
          ? { packs: toggled(folds.packs, target.pack), groups: folds.groups }
          : { packs: folds.packs, groups: toggled(folds.groups, groupKey(target.pack, target.group)) };
      setFolds(next);
      const after = makeView(next);
      setSel({ row: rowAfterFold(view, after, current.row, target, opening), header: selectHeader ? target : current.header });
    },
    unfoldAll() {
      if (scope === "search") return;
      const id = current.header ? null : view.entryOfRow(current.row)?.s.id;
      setFolds(NO_FOLDS);
      if (id) setSel({ row: Math.max(0, rowOfPrompt(makeView(NO_FOLDS), id)), header: null });
    },
    followPrompt(id) {
      setFollow({ id, from: data.prompts });
    },
    reset() {
      const was = { query, sel: current, keyboard, transient };
      setQueryRaw("");
      setSel({ row: 0, header: null });
      setKeyboard(false);
      setFollow(null);
      setTransient({ scope: "", folds: NO_FOLDS });
      readFolds();
      return () => {
        setQueryRaw(was.query);
        setSel(was.sel);
        setKeyboard(was.keyboard);
        setTransient(was.transient);
      };
    },
    readFolds,
  };
}

// Keys that edit the query closer together than BURST_GAP_MS are a burst: a ranking that
// blocked the page would hold each of them up by its whole time.

// Over a library of more than one part (RANKING_PART), the ranking of a query typed in
// a burst is done after the key, a part per task: keys typed meanwhile are taken
// between two parts, and each new query drops the ranking of the one before, so a burst
// ranks its last query once rather than every query in turn. Until the ranking is done
// the list shows the one drawn last over the same library. A key that acts on the list
// (Enter, the arrows, a slot...) finishes the ranking first, in its own event, so that
// it acts on the list of what was typed before it. A key on its own is ranked at once,
// as parts and the frame between the text and the list would only add to its time.
// Returns the ranked entries to show, or null where the ranking is made at once, and
// whether they are the list drawn before. `drawn` is what the list shows.
function useLaterRanking(
  query: string | null,
  prompts: readonly Snippet[],
  drawn: { readonly current: Drawn | null },
  recent: RecentRankings,
): { ranked: readonly RankedEntry[]; stale: boolean } | null {
  const [done, setDone] = useState<{ query: string; prompts: readonly Snippet[]; ranked: readonly RankedEntry[] } | null>(null);
  const ready = done !== null && done.query === query && done.prompts === prompts ? done.ranked : query === null ? null : recent.get(query, prompts);
  const stale = drawn.current?.prompts === prompts ? drawn.current.ranked : null;
  // When the last two keys that edited the query came.
  const edits = useRef({ last: -Infinity, before: -Infinity });
  const burst = edits.current.last - edits.current.before < BURST_GAP_MS;
  const waiting = query !== null && prompts.length > RANKING_PART && ready === null && stale !== null && burst;
  // What a key that acts on the list finishes: the ranking under way, or one made then.
  const pending = useRef<{ query: string; prompts: readonly Snippet[]; finish: () => readonly RankedEntry[] } | null>(null);
  if (!waiting) pending.current = null;
  else if (pending.current?.query !== query || pending.current.prompts !== prompts) {
    pending.current = { query: query!, prompts, finish: () => rankSnippets(query, prompts) };
  }

  useEffect(() => {
    if (!waiting || query === null) return;
    const ranking = startRanking(query, prompts);
    const mine = pending.current;
    if (mine) mine.finish = () => ranking.finish();
    const channel = new MessageChannel();
    let open = true;
    channel.port1.onmessage = () => {
      if (!open) return;
      if (!ranking.step()) return channel.port2.postMessage(null);
      open = false;
      channel.port1.close();
      setDone({ query, prompts, ranked: ranking.finish() });
    };
    channel.port2.postMessage(null);
    return () => {
      open = false;
      channel.port1.close();
    };
  }, [waiting, query, prompts]);

  // Before any other listener of the page: the key's own handlers see the finished list.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (editsQuery(e)) {
        edits.current = { last: performance.now(), before: edits.current.last };
        return;
      }
      const p = pending.current;
      if (!p) return;
      pending.current = null;
      flushSync(() => setDone({ query: p.query, prompts: p.prompts, ranked: p.finish() }));
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  if (waiting) return { ranked: stale!, stale: true };
  return ready ? { ranked: ready, stale: false } : null;
}

// The rankings of the last few queries over the library shown. Backspace comes back to
// a query typed a moment ago, whose ranking over the same library (the same value) is
// the one made then: over 12,000 prompts, a key spared its whole ranking. As many as a
// long query has characters, so that taking it back key by key ranks nothing again;
// each is an array of the matches (12,000 of them, 100 KB) whose entries it shares.
const RECENT_RANKINGS = 32;

class RecentRankings {
  private prompts: readonly Snippet[] | null = null;
  private readonly kept = new Map<string, readonly RankedEntry[]>();

  get(query: string, prompts: readonly Snippet[]): readonly RankedEntry[] | null {
    return prompts === this.prompts ? (this.kept.get(query) ?? null) : null;
  }

  rank(query: string, prompts: readonly Snippet[]): readonly RankedEntry[] {
    return this.get(query, prompts) ?? rankSnippets(query, prompts);
  }

  keep(query: string, prompts: readonly Snippet[], ranked: readonly RankedEntry[]): void {
    if (prompts !== this.prompts) {
      this.prompts = prompts;
      this.kept.clear();
    }
    // The latest last, so the first is the one used longest ago.
    this.kept.delete(query);
    this.kept.set(query, ranked);
    if (this.kept.size > RECENT_RANKINGS) this.kept.delete(this.kept.keys().next().value!);
  }
}

interface Drawn {
  readonly prompts: readonly Snippet[];
  readonly ranked: readonly RankedEntry[];
  readonly view: ListView;
  readonly query: ReturnType<typeof parseQuery>;
}

// Keys that only change the query's text: typed characters and deletions.
function editsQuery(e: KeyboardEvent): boolean {
  if (e.ctrlKey || e.altKey || e.metaKey) return false;
  return e.key === "Backspace" || e.key === "Delete" || [...e.key].length === 1;
}

// useMemo that also keeps the value last made while `browsing`: made again only when
// its inputs changed since then, however many other values were made in between.
function useBrowseMemo<T>(browsing: boolean, make: () => T, deps: readonly unknown[]): T {
  const kept = useRef<{ deps: readonly unknown[]; value: T } | null>(null);
  return useMemo(() => {
    const last = kept.current;
    if (browsing && last && deps.every((d, i) => Object.is(d, last.deps[i]))) return last.value;
    const value = make();
    if (browsing) kept.current = { deps, value };
    return value;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [browsing, ...deps]);
}

function sameFolds(a: Folds, b: Folds): boolean {
  const same = (x: ReadonlySet<string>, y: ReadonlySet<string>) => x.size === y.size && [...x].every((v) => y.has(v));
  return same(a.packs, b.packs) && same(a.groups, b.groups);
}

function toggled(set: ReadonlySet<string>, value: string): Set<string> {
  const next = new Set(set);
  if (next.has(value)) next.delete(value);
  else next.add(value);
  return next;
}
