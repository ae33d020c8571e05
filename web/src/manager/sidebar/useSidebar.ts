// The sidebar's state and behaviour: the filter with its scope, the tree in the order
// shown, selection, the row that holds the tab stop, and the three keyboard moves.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import {
  groupKey,
  moveGroup as moveGroupIn,
  movePack as movePackIn,
  placePrompt,
  removeByIds,
  restoreRemoved,
  sortPrompts,
  type Snippet,
  type TreeRow,
} from "../../core";
import { DEFAULT_PACK_NAME } from "../../panel";
import { sameRow, useKeptList } from "../store/adopt";
import type { ManagerContext } from "../store/context";
import { showSuccess, showUndo } from "../store/toasts";
import { useRowsText } from "../store/filterQuery";
import {
  buildTree,
  filterMatches,
  filterStatus,
  libraryAsShown,
  moveStatus,
  packOf,
  rangeBetween,
  scoped,
  type Scope,
} from "./model";

export const CUSTOM_NOTICE = 'Sorting is now "Custom" — switch back under list view options';

export function useSidebar(ctx: ManagerContext) {
  const { orderBy, grouped, folds } = ctx;
  const query = useRowsText(ctx.filter);
  const active = query.trim() !== "";
  // The rows show titles, places, pins and sort by uses: an edit of a prompt's text (the
  // editor's save) leaves the tree as it is. The filter reads texts and tags as well.
  const rowsLibrary = useKeptList(ctx.snippets, sameRow);
  const snippets = active ? ctx.snippets : rowsLibrary;
  const [scope, setScope] = useState<Scope | null>(null);
  const [focusedKey, setFocusedKey] = useState<string | null>(null);
  const [status, setStatus] = useState("");
  const latest = useRef(ctx);
  latest.current = ctx;

  // Recomputed only when the library, the matches, the order, the view or the scope
  // change: a key that leaves the matches as they were keeps the tree.
  const packNames = useMemo(() => ctx.packNames(), [ctx.packNames]);
  // Sorted once per library and order, not at every key typed into the filter.
  const sorted = useMemo(() => sortPrompts(snippets, orderBy), [snippets, orderBy]);
  const matches = useMemo(() => (active ? filterMatches(sorted, query) : null), [active, sorted, query]);
  const filtered = useMemo(() => scoped(matches, scope, sorted), [matches, scope, sorted]);
  const tree = useMemo(
    () => buildTree(filtered.shown, snippets, packNames, grouped, folds, filtered.active),
    [filtered, snippets, packNames, grouped, folds],
  );
  const byId = useMemo(() => new Map(snippets.map((s) => [s.id, s])), [snippets]);
  const statusLine = useMemo(
    () => filterStatus(filtered, scope, grouped, tree.nodes.filter((n) => n.count > 0).length),
    [filtered, scope, grouped, tree.nodes],
  );

  const changeQuery = useCallback((text: string) => {
    const c = latest.current;
    if (c.filter.get() === "" && text !== "" && c.view.kind === "overview") setScope({ ...c.view.focus });
    if (text === "") setScope(null);
    c.filter.set(text);
  }, []);

  const clearFilter = useCallback(() => {
    setScope(null);
    latest.current.filter.set("");
  }, []);

  // The row holding the tab stop.
  const tabStop = useMemo((): string | null => {
    // A walk over the rows: a set of every key would be made again at every key typed.
    const shown = (key: string) => tree.rows.some((r) => r.key === key);
    if (focusedKey && shown(focusedKey)) return focusedKey;
    if (ctx.activeId && shown(`snip:${ctx.activeId}`)) return `snip:${ctx.activeId}`;
    if (ctx.view.kind === "overview") {
      const f = ctx.view.focus;
      const key = f.group !== undefined ? `group:${groupKey(f.pack, f.group)}` : `pack:${f.pack}`;
      if (shown(key)) return key;
    }
    return tree.rows[0]?.key ?? null;
  }, [tree.rows, focusedKey, ctx.activeId, ctx.view]);

  // A move under another order stores the library in the order shown, which becomes
  // "Custom" once that save is in. Moves made before then work on that stored order,
  // so each press moves the prompt one place further.
  const arranging = useRef(false);
  const orderNow = (c: ManagerContext) => (arranging.current ? "custom" : c.orderBy);
  const arrange = <T,>(c: ManagerContext, saved: Promise<T>): Promise<T> => {
    if (c.orderBy !== "custom") arranging.current = true;
    return saved.then(
      (value) => {
        switchToCustom();
        arranging.current = false;
        return value;
      },
      (error: unknown) => {
        arranging.current = false;
        throw error;
      },
    );
  };

  // Once the move is stored: a refused save leaves the order as it was.
  const switchToCustom = (): void => {
    const c = latest.current;
    if (c.orderBy === "custom") return;
    c.setOrderBy("custom");
    showSuccess(CUSTOM_NOTICE);
  };

  // The prompt a row's move by `step` passes, in the order shown; none at the end of
  // its pack (or of the list).
  const rowNeighbour = useCallback(
    (id: string, step: -1 | 1): Snippet | undefined => {
      const c = latest.current;
      const prompt = c.snippets.find((s) => s.id === id);
      if (!prompt) return undefined;
      const shown = new Set(tree.order);
      const order0 = orderNow(c);
      const order =
        order0 === c.orderBy
          ? tree.order
          : libraryAsShown(c.snippets, order0, c.grouped, c.packNames()).flatMap((s) => (shown.has(s.id) ? [s.id] : []));
      const at = order.indexOf(id);
      const neighbourId = at < 0 ? undefined : order[at + step];
      const neighbour = neighbourId ? c.snippets.find((s) => s.id === neighbourId) : undefined;
      return neighbour && (!c.grouped || packOf(neighbour) === packOf(prompt)) ? neighbour : undefined;
    },
    [tree.order],
  );

  const moveRow = useCallback(
    (id: string, step: -1 | 1) => {
      const c = latest.current;
      const prompt = c.snippets.find((s) => s.id === id);
      if (!prompt) return;
      const name = prompt.title ?? "";
      const order0 = orderNow(c);
      const names = c.packNames();
      const neighbour = rowNeighbour(id, step);
      if (!neighbour) {
        setStatus(moveStatus(name, step, false));
        return;
      }
      const byPack = c.grouped;
      const oldIndex = c.snippets.findIndex((s) => s.id === id);
      void arrange(
        c,
        c.persist(
          (list) => placePrompt(libraryAsShown(list, order0, byPack, names), id, neighbour.id, step > 0, byPack) ?? list,
        ),
      ).then(() => {
        const oldGroup = prompt.group ?? "";
        const newGroup = byPack ? (neighbour.group ?? "") : oldGroup;
        if (newGroup !== oldGroup) {
          showUndo(
            newGroup ? `Moved "${name}" into group "${newGroup}"` : `Moved "${name}" out of its group`,
            () => {
              void latest.current
                .persist((list) => {
                  const current = list.find((s) => s.id === id);
                  if (!current) return list;
                  const kept = removeByIds(list, [id]).kept;
                  return restoreRemoved(kept, [{ item: { ...current, group: oldGroup }, index: oldIndex }]);
                })
                .then(() => showSuccess("Restored"), () => {});
            },
          );
        }
      }, () => {});
      setStatus(moveStatus(name, step, true));
    },
    [rowNeighbour],
  );
  const canMoveRow = useCallback((id: string, step: -1 | 1) => rowNeighbour(id, step) !== undefined, [rowNeighbour]);

  const packNeighbour = (names: readonly string[], name: string, step: -1 | 1): string | undefined => {
    const at = names.indexOf(name);
    return at < 0 ? undefined : names[at + step];
  };
  const canMovePack = useCallback(
    (name: string, step: -1 | 1) => packNeighbour(latest.current.packNames(), name, step) !== undefined,
    [],
  );

  const movePack = useCallback((name: string, step: -1 | 1) => {
    const c = latest.current;
    const names = c.packNames();
    const neighbour = packNeighbour(names, name, step);
    if (neighbour === undefined) {
      setStatus(moveStatus(name, step, false));
      return;
    }
    const next = movePackIn(names, name, neighbour, step > 0);
    if (next.join("\u0000") !== names.join("\u0000")) void c.arrangePacks(next).catch(() => {});
    setStatus(moveStatus(name, step, true));
  }, []);

  const groupMoved = (c: typeof latest.current, pack: string, group: string, step: -1 | 1) =>
    moveGroupIn(libraryAsShown(c.snippets, orderNow(c), c.grouped, c.packNames()), pack, group, step, DEFAULT_PACK_NAME);
  const canMoveGroup = useCallback(
    (pack: string, group: string, step: -1 | 1) => groupMoved(latest.current, pack, group, step) !== null,
    [],
  );

  const moveGroup = useCallback((pack: string, group: string, step: -1 | 1) => {
    const c = latest.current;
    const names = c.packNames();
    const order0 = orderNow(c);
    if (!groupMoved(c, pack, group, step)) {
      setStatus(moveStatus(group, step, false));
      return;
    }
    const byPack = c.grouped;
    void arrange(
      c,
      c.persist(
        (list) =>
          moveGroupIn(libraryAsShown(list, order0, byPack, names), pack, group, step, DEFAULT_PACK_NAME) ?? list,
      ),
    ).catch(() => {});
    setStatus(moveStatus(group, step, true));
  }, []);

  // Selection by mouse on a prompt row.
  const clickPrompt = useCallback(
    (id: string, mods: { ctrl: boolean; shift: boolean }) => {
      const c = latest.current;
      c.showSettings(false);
      let next: Set<string>;
      let anchor: string | null = c.selectionAnchor;
      if (mods.ctrl) {
        next = new Set(c.selection);
        if (next.has(id)) next.delete(id);
        else next.add(id);
        anchor = id;
      } else if (mods.shift && anchor) {
        // The rows drawn: a prompt in a folded group is not between two rows the user sees.
        const drawn = tree.rows.flatMap((r) => (r.kind === "prompt" ? [r.id] : []));
        next = new Set(rangeBetween(drawn, anchor, id) ?? [id]);
      } else {
        next = new Set([id]);
        anchor = id;
      }
      c.setSelection(next, anchor);
      c.select(next.size === 1 ? [...next][0]! : null);
    },
    [tree.rows],
  );

  // A right-click on a prompt that is not selected selects it alone first.
  const selectionFor = useCallback((id: string): Set<string> => {
    const c = latest.current;
    if (c.selection.has(id)) return new Set(c.selection);
    c.setSelection(new Set([id]), id);
    c.select(id);
    return new Set([id]);
  }, []);

  const openRow = useCallback(
    (row: TreeRow) => {
      const c = latest.current;
      if (row.kind === "prompt") clickPrompt(row.id, { ctrl: false, shift: false });
      else if (row.kind === "pack") {
        if (!filtered.active) c.unfold(row.name);
        c.openOverview({ pack: row.name });
      } else c.openOverview({ pack: row.pack, group: row.group });
    },
    [clickPrompt, filtered.active],
  );

  // Status sentences are read once; a new one replaces the old.
  useEffect(() => {
    if (!status) return;
    const t = setTimeout(() => setStatus(""), 4_000);
    return () => clearTimeout(t);
  }, [status]);

  return {
    query,
    scope,
    setScope,
    filtered,
    tree,
    byId,
    statusLine,
    status,
    setStatus,
    packNames,
    changeQuery,
    clearFilter,
    focusedKey,
    setFocusedKey,
    tabStop,
    moveRow,
    movePack,
    moveGroup,
    canMoveRow,
    canMovePack,
    canMoveGroup,
    clickPrompt,
    selectionFor,
    openRow,
  };
}

export type SidebarModel = ReturnType<typeof useSidebar>;
