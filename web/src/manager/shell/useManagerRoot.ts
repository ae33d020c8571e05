// The root state of the manager page and its operations: the value of ManagerCtx.
// It loads the page's data at start, listens to the native side's events and answers
// the quit hand-shake. The library itself lives in the store (../store/library).
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import {
  DRAFT_TITLE,
  groupKey,
  plural,
  removeByIds,
  restoreRemoved,
  tagsByCount,
  type Folds,
  type OrderChoice,
  type PackMeta,
  type Snippet,
} from "../../core";
import {
  DEFAULT_PACK_NAME,
  MANAGER_FOLD_KEYS,
  POPUP_FOLD_KEYS,
  applyAppearance,
  defaultPack,
  dismissLayoutNotice,
  foldState,
  invoke,
  isLayoutNoticeDismissed,
  isPackLocked,
  listen,
  normalizeAppearance,
  packNameList,
  readGroupByPack,
  readOrderBy,
  writeAppearance,
  writeGroupByPack,
  writeOrderBy,
  type AppearancePrefs,
} from "../../panel";
import type {
  Focus,
  ManagerContext,
  NewPromptTarget,
  Renaming,
  RenamingGroup,
  UpdateInfo,
  UpdateState,
  View,
} from "../store/context";
import { samePlace, sameTagList, useKeptList } from "../store/adopt";
import { createFilterQuery } from "../store/filterQuery";
import { createLibraryStore, errorText, heldNote, type LibraryStore } from "../store/library";
import {
  clearSaveFailures,
  showError,
  showSaveFailure,
  showSticky,
  showSuccess,
  showUndo,
  windowHidden,
  windowShown,
} from "../store/toasts";
import { KeptEdits, saveKeptEdits } from "../prompts/keptEdits";
import type { Opening } from "./opening";

export type BannerState = "hidden" | "show" | "done";

export interface Notice {
  kind: string;
  message: string;
}

export interface RootExtras {
  // The first-run banner and what it needs beyond the context.
  banner: BannerState;
  setBanner(value: BannerState): void;
  // False once the program said its hotkey is not registered, until one is set.
  hotkeyHeld: boolean;
  autostartOffHere: boolean;
  turnOffAutostart(): Promise<void>;
  updateWanted: boolean;
  closeUpdate(): void;
  generateOpen: boolean;
  closeGenerate(): void;
  // Before the process ends (quit, an update's installation): the editor's unsaved
  // edit, the kept edits and the changes held after a refused save are saved, then
  // every write still queued is answered. Rejects when one of those saves failed.
  saveBeforeExit(): Promise<void>;
}

// A notice from the program, shown once a launch. One saying the hotkey could not be
// registered also tells `hotkeyRefused`, for the words of the first-run banner.
function showNotice(notice: Notice, hotkeyRefused: () => void): void {
  if (notice.kind === "hotkey-failed") hotkeyRefused();
  if (notice.kind === "hotkey-layout") {
    if (isLayoutNoticeDismissed(notice.message)) return;
    showSticky(notice.message, () => dismissLayoutNotice(notice.message), { oncePerLaunch: true });
    return;
  }
  showSticky(notice.message, undefined, { oncePerLaunch: true });
}

function asNotice(value: unknown): Notice | null {
  const n = value as Partial<Notice> | null;
  return n && typeof n.message === "string" ? { kind: String(n.kind ?? ""), message: n.message } : null;
}

function asUpdateInfo(value: unknown): UpdateInfo | null {
  const u = value as Partial<UpdateInfo> | null;
  return u && typeof u.version === "string" ? { version: u.version, notes: String(u.notes ?? "") } : null;
}

function asUpdateState(value: unknown): UpdateState {
  const u = value as { autoCheck?: unknown; available?: unknown } | null;
  return { autoCheck: u?.autoCheck !== false, available: asUpdateInfo(u?.available) };
}

export function useManagerRoot(opening: Opening): { ctx: ManagerContext; extras: RootExtras } {
  // What says that saving fails ("Couldn't save", a quit called off) goes once nothing
  // waits to be saved: no change held by the store, no kept edit, and no edit in the
  // editor's slot. A write that worked for something else leaves it.
  const unsaved = useMemo(() => {
    let flush: (() => Promise<void>) | null = null;
    const parts = {
      store: null as LibraryStore | null,
      keptEdits: new KeptEdits(),
      // The editor's pending-flush slot; emptied once its edit is saved.
      pendingFlush: {
        get current() {
          return flush;
        },
        set current(value: (() => Promise<void>) | null) {
          flush = value;
          if (value === null) parts.clearWhenSaved();
        },
      },
      clearWhenSaved(): void {
        if (!parts.store?.hasHeld() && parts.keptEdits.size === 0 && flush === null) clearSaveFailures();
      },
    };
    parts.keptEdits.subscribe(() => parts.clearWhenSaved());
    return parts;
  }, []);
  const store = useMemo(() => {
    const created = createLibraryStore({
      onError: showError,
      onSaveFailed: showSaveFailure,
      onSaved: () => unsaved.clearWhenSaved(),
    });
    unsaved.store = created;
    return created;
  }, [unsaved]);
  const lib = useSyncExternalStore(store.subscribe, store.getState);
  const folder = useMemo(() => foldState(MANAGER_FOLD_KEYS, POPUP_FOLD_KEYS), []);

  const [activeId, setActiveId] = useState<string | null>(opening.edit ?? null);
  const [selection, setSelectionState] = useState<ReadonlySet<string>>(
    () => new Set(opening.edit ? [opening.edit] : []),
  );
  const [selectionAnchor, setAnchor] = useState<string | null>(opening.edit ?? null);
  const [view, setView] = useState<View>({ kind: "prompt" });
  const [settingsOpen, setSettingsOpen] = useState(false);
  const filter = useMemo(createFilterQuery, []);
  const [orderBy, setOrderByState] = useState<OrderChoice>(readOrderBy);
  const [grouped, setGroupedState] = useState(readGroupByPack);
  const [hotkey, setHotkey] = useState<string | null>(null);
  const [hotkeyHeld, setHotkeyHeld] = useState(true);
  const [prefs, setPrefs] = useState<AppearancePrefs>(() => normalizeAppearance({}));
  const [renaming, setRenaming] = useState<Renaming | null>(null);
  const [renamingGroup, setRenamingGroup] = useState<RenamingGroup | null>(null);
  const [folds, setFolds] = useState<Folds>(folder.folds);
  const [update, setUpdate] = useState<UpdateState | null>(null);
  const [updateWanted, setUpdateWanted] = useState(opening.offer);
  const [generateOpen, setGenerateOpen] = useState(false);
  const [autostart, setAutostartState] = useState<boolean | null>(null);
  const [banner, setBanner] = useState<BannerState>("hidden");
  const [autostartOffHere, setAutostartOffHere] = useState(false);
  const { pendingFlush, keptEdits } = unsaved;
  const saveBeforeExit = useMemo(
    () => async (): Promise<void> => {
      const flush = pendingFlush.current;
      try {
        if (flush) await flush();
        await saveKeptEdits(keptEdits, () => store.getState().snippets, (id, edit) => store.updateSnippet(id, edit));
        await store.saveHeld();
      } finally {
        await store.settled();
      }
    },
    [store, keptEdits],
  );

  // A kept edit whose save failed is tried again with the store's next round of
  // retries, for as long as one is left.
  useEffect(() => {
    let waiting: (() => void) | null = null;
    let saving = false;
    const plan = (): void => {
      if (waiting !== null || saving || !keptEdits.anyFailed()) return;
      waiting = store.retryLater(() => {
        waiting = null;
        saving = true;
        void saveKeptEdits(keptEdits, () => store.getState().snippets, (id, edit) => store.updateSnippet(id, edit))
          .catch(() => {})
          .finally(() => {
            saving = false;
            plan();
          });
      });
    };
    const off = keptEdits.subscribe(plan);
    plan();
    return () => {
      off();
      waiting?.();
    };
  }, [store, keptEdits]);

  // The operations are made once; they read the latest state through this ref.
  const latest = useRef({ lib, activeId, selection, selectionAnchor, view, prefs, update });
  latest.current = { lib, activeId, selection, selectionAnchor, view, prefs, update };

  const ops = useMemo(() => {
    const names = (extra?: string | null): string[] =>
      packNameList(latest.current.lib.packMeta, latest.current.lib.snippets, {
        extra: extra ?? null,
        arranged: latest.current.lib.packsArranged,
      });

    const packCommand = async (name: string, args: Record<string, unknown>, fail: (e: string) => string) => {
      try {
        return await store.packCommand(name, args);
      } catch (error) {
        showError(fail(errorText(error)));
        throw error;
      }
    };

    const setPackLocked = (name: string, locked: boolean) =>
      packCommand("set_pack_locked", { name, locked }, (e) => `Couldn't ${locked ? "lock" : "unlock"} the pack: ${e}`);
    const setPackColor = (name: string, color: string | null) =>
      packCommand("set_pack_color", { name, color }, (e) => `Couldn't colour the pack: ${e}`);

    const readAutostart = async (): Promise<void> => {
      try {
        setAutostartState((await invoke("get_autostart")) === true);
      } catch {
        // Unknown stays unknown.
      }
    };

    const setAutostart = async (value: boolean): Promise<void> => {
      setAutostartState(value);
      try {
        await invoke("set_autostart", { enabled: value });
      } catch (error) {
        setAutostartState(!value);
        throw error;
      }
    };

    const clearActive = (): void => {
      setActiveId(null);
      setSelectionState(new Set());
      setAnchor(null);
    };

    const deleteWithUndo = async (
      ids: Iterable<string>,
      message: string,
      options: { pack?: PackMeta } = {},
    ): Promise<number> => {
      const idSet = new Set(ids);
      const { removed } = removeByIds(latest.current.lib.snippets, idSet);
      if (removed.length === 0 && !options.pack) return 0;
      if (removed.length > 0) await store.persist((list) => removeByIds(list, idSet).kept);
      const { activeId: active, selection: chosen, selectionAnchor: anchor } = latest.current;
      if (active !== null && idSet.has(active)) setActiveId(null);
      if ([...chosen].some((id) => idSet.has(id))) setSelectionState(new Set());
      if (anchor !== null && idSet.has(anchor)) setAnchor(null);
      const pack = options.pack;
      showUndo(heldNote(message, removed.length > 0 && store.hasHeld()), () => {
        void (async () => {
          try {
            if (removed.length > 0) await store.persist((list) => restoreRemoved(list, removed));
            if (pack) {
              await setPackLocked(pack.name, pack.locked === true);
              if (pack.color) await setPackColor(pack.name, pack.color);
            }
            showSuccess("Restored");
          } catch {
            // The failing operation has said why.
          }
        })();
      });
      return removed.length;
    };

    const unfold = (pack: string, group?: string | null): void => setFolds(folder.unfold(pack, group));

    const ctxOps = {
      persist: store.persist,
      changesHeld: store.hasHeld,
      updateSnippet: (id: string, edit: Parameters<ManagerContext["updateSnippet"]>[1]) =>
        store.updateSnippet(id, edit),
      setPackLocked,
      setPackColor,
      async arrangePacks(order: readonly string[]) {
        const packs = await packCommand("arrange_packs", { names: order }, (e) => `Couldn't move the pack: ${e}`);
        store.takeRegistry(packs, true);
        return packs;
      },
      async addPackFile(name: string) {
        const packs = await store.packCommand("add_pack_file", { name });
        return packs.find((p) => p.name === name)?.path ?? "";
      },
      async addPack(name: string, options: { quiet?: boolean } = {}) {
        if (!name) return false;
        try {
          await store.packCommand("add_pack", { name });
        } catch (error) {
          showError(errorText(error));
          return false;
        }
        if (!options.quiet) showSuccess(`Pack "${name}" created`);
        return true;
      },
      async deletePack(name: string) {
        const ids = latest.current.lib.snippets.filter((s) => (s.pack || DEFAULT_PACK_NAME) === name).map((s) => s.id);
        const entry = latest.current.lib.packMeta.find((p) => p.name === name) ?? { name, locked: false };
        await deleteWithUndo(ids, `Deleted pack "${name}" (${plural(ids.length, "prompt")})`, { pack: entry });
        try {
          await packCommand("delete_pack", { name }, (e) => `Couldn't delete the pack: ${e}`);
        } catch {
          // Reported; the prompts stay deleted.
        }
      },
      async renamePack(from: string, to: string) {
        await store.renamePack(from, to);
        setView((v) => (v.kind === "overview" && v.focus.pack === from ? { kind: "overview", focus: { ...v.focus, pack: to } } : v));
        setFolds(folder.carryPackFolds(from, to));
      },
      deleteWithUndo,
      async newPrompt(target: NewPromptTarget = {}) {
        setSettingsOpen(false);
        const { packMeta, snippets } = latest.current.lib;
        const takeTarget = !!target.pack && !isPackLocked(packMeta, target.pack);
        const pack = takeTarget ? target.pack! : defaultPack(packMeta, snippets);
        const group = takeTarget ? target.group : undefined;
        unfold(pack, group ?? null);
        const snippet: Snippet = {
          id: crypto.randomUUID(),
          title: DRAFT_TITLE,
          text: "",
          tags: [],
          pack,
          ...(group ? { group } : {}),
          uses: 0,
          pinned: false,
          pinnedAt: 0,
          configValues: {},
        };
        try {
          await store.addSnippet(snippet, (e) => `Couldn't create the prompt: ${e}`);
        } catch {
          return false;
        }
        setSelectionState(new Set([snippet.id]));
        setAnchor(snippet.id);
        setActiveId(snippet.id);
        setView({ kind: "prompt" });
        return true;
      },
      isLocked: (name: string) => isPackLocked(latest.current.lib.packMeta, name),
      packNames: names,
      select(id: string | null) {
        setActiveId(id);
        setView({ kind: "prompt" });
      },
      setSelection(ids: ReadonlySet<string>, anchor?: string | null) {
        setSelectionState(ids);
        if (anchor !== undefined) setAnchor(anchor);
      },
      openOverview(focus: Focus) {
        setSettingsOpen(false);
        clearActive();
        setView({ kind: "overview", focus });
      },
      openAll() {
        setSettingsOpen(false);
        clearActive();
        setView({ kind: "all" });
      },
      showSettings: setSettingsOpen,
      setOrderBy(value: OrderChoice) {
        writeOrderBy(value);
        setOrderByState(value);
      },
      setGrouped(value: boolean) {
        writeGroupByPack(value);
        setGroupedState(value);
        setView((v) => {
          if (!value && v.kind === "overview") return { kind: "all" };
          if (value && v.kind === "all") return { kind: "prompt" };
          return v;
        });
      },
      togglePackFold: (name: string) => setFolds(folder.togglePackFold(name)),
      toggleGroupFold: (key: string) => setFolds(folder.toggleGroupFold(key)),
      foldAll(collapse: boolean) {
        if (!collapse) {
          setFolds(folder.setAll([], []));
          return;
        }
        const groups = new Set<string>();
        for (const s of latest.current.lib.snippets) {
          if (s.group) groups.add(groupKey(s.pack || DEFAULT_PACK_NAME, s.group));
        }
        setFolds(folder.setAll(names(), groups));
      },
      unfold,
      carryGroupFold: (pack: string, from: string, to: string) => setFolds(folder.carryGroupFold(pack, from, to)),
      setRenaming,
      setRenamingGroup,
      // Set only once the program has registered it.
      setHotkey(value: string) {
        setHotkey(value);
        setHotkeyHeld(true);
      },
      async savePrefs(partial: Partial<AppearancePrefs>) {
        const merged = writeAppearance({ ...latest.current.prefs, ...partial });
        setPrefs(merged);
        applyAppearance();
        try {
          await invoke("save_prefs", { prefs: merged });
          return true;
        } catch (error) {
          showError(`Couldn't save the preferences: ${errorText(error)}`);
          return false;
        }
      },
      readAutostart,
      setAutostart,
      openUpdateOffer(info?: UpdateInfo) {
        if (info) setUpdate((u) => (u ? { ...u, available: info } : u));
        setUpdateWanted(true);
      },
      async setAutoUpdateCheck(value: boolean) {
        const old = latest.current.update?.autoCheck ?? true;
        setUpdate((u) => (u ? { ...u, autoCheck: value } : u));
        try {
          await invoke("set_update_check", { enabled: value });
        } catch (error) {
          setUpdate((u) => (u ? { ...u, autoCheck: old } : u));
          showError(`Couldn't save the setting: ${errorText(error)}`);
        }
      },
      openGenerate: () => setGenerateOpen(true),
    };
    return ctxOps;
  }, [store, folder]);

  // Start-up: the library (with the draft sweep), then the settings, then the
  // notices queued before the page loaded; the update state on its own.
  useEffect(() => {
    let alive = true;
    void (async () => {
      try {
        await store.load();
      } catch (error) {
        if (alive) showSticky(`Couldn't load the library: ${errorText(error)}`);
      }
      if (!alive) return;
      try {
        const cfg = (await invoke("get_config")) as Record<string, unknown>;
        if (!alive) return;
        setHotkey(typeof cfg.hotkey === "string" ? cfg.hotkey : null);
        setHotkeyHeld(cfg.hotkeyHeld !== false);
        store.takeRegistry(cfg.packs, cfg.packsArranged);
        const read = (key: string) => (typeof cfg[key] === "string" ? (cfg[key] as string) : null);
        setPrefs(
          writeAppearance({
            theme: read("theme"),
            palette: read("palette"),
            density: read("density"),
            scale: read("scale"),
            font: read("font"),
            codeFont: read("codeFont"),
          }),
        );
        applyAppearance();
        if (cfg.popupSeen === false) {
          setBanner("show");
          void ops.readAutostart();
        }
      } catch (error) {
        if (alive) showSticky(`Couldn't load your settings: ${errorText(error)}`);
      }
      if (!alive) return;
      let notices: unknown = [];
      try {
        notices = await invoke("take_notices");
      } catch {
        notices = [];
      }
      if (!alive || !Array.isArray(notices)) return;
      for (const n of notices) {
        const notice = asNotice(n);
        if (notice) showNotice(notice, () => setHotkeyHeld(false));
      }
    })();
    void invoke("get_update_state").then(
      (reply) => {
        if (alive) setUpdate(asUpdateState(reply));
      },
      () => {},
    );
    return () => {
      alive = false;
      store.dispose();
    };
  }, [store, ops]);

  // The program's notices show once a launch: those seen go when the window closes.
  useEffect(() => {
    const onVisibility = (): void => (document.visibilityState === "hidden" ? windowHidden() : windowShown());
    document.addEventListener("visibilitychange", onVisibility);
    return () => document.removeEventListener("visibilitychange", onVisibility);
  }, []);

  // The native side's events, for as long as the page lives.
  useEffect(() => {
    const offs = [
      listen<string>("edit-prompt", (id) => {
        setSettingsOpen(false);
        setSelectionState(new Set([id]));
        setAnchor(id);
        setActiveId(id);
        setView({ kind: "prompt" });
      }),
      listen("notice", (payload) => {
        const notice = asNotice(payload);
        if (notice) showNotice(notice, () => setHotkeyHeld(false));
      }),
      listen("update-available", (payload) => {
        const info = asUpdateInfo(payload);
        if (info) setUpdate((u) => (u ? { ...u, available: info } : u));
      }),
      listen("update-offer", (payload) => ops.openUpdateOffer(asUpdateInfo(payload) ?? undefined)),
      listen("first-popup", () => setBanner((b) => (b === "show" ? "done" : b))),
      listen("snippets-changed", () => void store.reloadLibrary().catch(() => {})),
      listen("quit-requested", (payload) => {
        // The quit's number: a refusal answers that quit (and the `vellumo --quit` that
        // asked for it, if one did), not a later one that may yet go through.
        const request = typeof payload === "number" ? { request: payload } : {};
        void (async () => {
          try {
            await saveBeforeExit();
          } catch (error) {
            // Quitting now would lose the edit: the program stays, and says why here,
            // where the edit is (the native side brings this window up).
            const reason = `Vellumo didn't quit: an edit couldn't be saved (${errorText(error)})`;
            showSaveFailure(reason, { sticky: true });
            await invoke("cancel_quit", { reason, ...request }).catch(() => {});
            return;
          }
          await invoke("quit_now").catch(() => {});
        })();
      }),
    ];
    return () => offs.forEach((off) => off());
  }, [store, ops, saveBeforeExit]);

  // Worked out again only when a prompt's tags, or its place, changed.
  const tagSource = useKeptList(lib.snippets, sameTagList);
  const placeSource = useKeptList(lib.snippets, samePlace);
  const allTags = useMemo(() => tagsByCount(tagSource), [tagSource]);
  // A new function whenever the names it gives can change, so views can memoise on it.
  const packNames = useMemo(
    () => (extra?: string | null) => ops.packNames(extra),
    [ops, lib.packMeta, placeSource, lib.packsArranged], // eslint-disable-line react-hooks/exhaustive-deps
  );

  const ctx: ManagerContext = {
    ...ops,
    snippets: lib.snippets,
    libraryState: lib.libraryState,
    packMeta: lib.packMeta,
    allTags,
    packNames,
    activeId,
    selection,
    selectionAnchor,
    view,
    settingsOpen,
    filter,
    orderBy,
    grouped,
    folds,
    renaming,
    renamingGroup,
    hotkey,
    prefs,
    autostart,
    update,
    pendingFlush,
    keptEdits,
    retryLater: store.retryLater,
  };

  const extras: RootExtras = {
    banner,
    setBanner,
    hotkeyHeld,
    autostartOffHere,
    async turnOffAutostart() {
      try {
        await ops.setAutostart(false);
        setAutostartOffHere(true);
      } catch (error) {
        showError(`Couldn't turn off Start at login: ${errorText(error)}`);
      }
    },
    updateWanted,
    closeUpdate: () => setUpdateWanted(false),
    generateOpen,
    closeGenerate: () => setGenerateOpen(false),
    saveBeforeExit,
  };
  return { ctx, extras };
}
