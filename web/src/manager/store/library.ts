// The manager page's one store: the library, its revision, the pack registry and the
// write queue through which every library write of the page goes.
//
// What a caller can rely on:
// - `getState()` is what the page shows: the last stored library with every write
//   still waiting in the queue applied on top (a change is visible at once).
//   `subscribe(fn)` calls `fn` after every change of that state; the object
//   returned by `getState()` is replaced, never mutated (useSyncExternalStore).
// - Writes run one at a time, in the order asked for. Each is applied to the library
//   as the write before it left it and sent with the revision that write's reply
//   returned, so quick changes in a row (two moves, an undo right after a move) are
//   never refused as stale by our own earlier save. A refusal therefore means that
//   another window changed the library.
// - `persist(next)`: `next` is a new list or a function of the current list (prefer
//   the function: it is applied to the library as it is when the write runs). Sends
//   the whole list with save_snippets. On a refusal the library is reloaded, the
//   sentence is reported through `onError` and the promise rejects (the caller shows
//   no success). The persists queued behind a write that failed and reloaded are
//   dropped and reject too: each is a whole list made on a state that was not stored.
// - `updateSnippet(id, edit)`, `addSnippet(snippet)`, `renamePack(from, to)`: the
//   commands whose reply is the whole library; same queue. They carry no revision
//   and change only what they name, so a refusal before them does not drop them: they
//   go on against the reloaded library. A reply (and a reload) keeps the shown object
//   of every prompt that came back the same (adopt.ts), so a reply that says what the
//   page shows already leaves the state as it is. Their failure texts are given by the
//   caller (`failMessage`), since each surface words its own.
// - `settled()`: resolves once every write asked for so far has been answered (the
//   quit and the update's installation wait for it before the process ends).
// - `reloadLibrary()`: get_snippets after the writes already queued (used for
//   "snippets-changed"). `reloadRegistry()`: get_config for `packMeta` and
//   `packsArranged`; a failure is ignored; an older reply never overwrites a newer one.
// - `packCommand(name, args)`: a command replying with the registry; the reply
//   becomes `packMeta`; on failure the registry is reloaded and the error rethrown.
// - `load()`: the start-up read with the draft sweep (untouched "New prompt" drafts
//   are dropped and the rest saved once).
import { isEmptyDraft, isSaveError } from "../../core";
import type { PackMeta, Snippet } from "../../core";
import { sameJson } from "../../core/json";
import { invoke, invokeWritten } from "../../panel";
import { adoptLibrary } from "./adopt";
import { saveArgsText } from "./savedText";

export type LoadState = "loading" | "ready" | "failed";

// The edit of one prompt as update_snippet takes it.
export interface SnippetEdit {
  title: string;
  text: string;
  tags: string[];
  pack: string;
  group: string;
  configValues: Record<string, string>;
}

export interface LibraryReply {
  snippets: Snippet[];
  revision: number;
}

export interface LibraryState {
  readonly snippets: readonly Snippet[];
  readonly libraryState: LoadState;
  readonly packMeta: readonly PackMeta[];
  readonly packsArranged: boolean;
}

export type Change = readonly Snippet[] | ((current: readonly Snippet[]) => readonly Snippet[]);

// The sentences the store reports itself.
export const STALE_MESSAGE = "The library changed meanwhile — reloaded it; please redo that change";

export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (isSaveError(error) && error.kind === "failed") return error.message;
  return String(error);
}

export function saveFailureMessage(error: unknown): string {
  if (isSaveError(error)) {
    return error.kind === "stale" ? STALE_MESSAGE : `Couldn't save: ${error.message}`;
  }
  return `Couldn't save: ${errorText(error)}`;
}

// One write: how it changes the library at once, and how it is stored.
interface Write {
  // Sent as a whole list with the revision it was made on: dropped when a write before
  // it failed and the library was reloaded.
  whole: boolean;
  apply(list: readonly Snippet[]): readonly Snippet[];
  // Stores `next` (the change applied to the stored library); the library in the
  // reply, when the command gives one, replaces it.
  send(next: readonly Snippet[], revision: number): Promise<{ snippets?: readonly Snippet[]; revision: number }>;
  // Reports the failure; true when the library was reloaded (the queue is dropped).
  fail(error: unknown): Promise<boolean>;
  resolve(): void;
  reject(error: unknown): void;
}

export interface LibraryStoreOptions {
  // Shows a failure to the user (an error toast).
  onError(message: string): void;
  // A write the data folder refused (not one refused as stale): shown like onError
  // where not given. `onSaved` runs after every write that was stored, so what said
  // that saving fails can go.
  onSaveFailed?(message: string): void;
  onSaved?(): void;
  // The console warning of a draft sweep that could not save.
  warn?(message: string): void;
}

export interface LibraryStore {
  getState(): LibraryState;
  subscribe(listener: () => void): () => void;
  load(): Promise<void>;
  persist(next: Change): Promise<void>;
  updateSnippet(id: string, edit: SnippetEdit, failMessage?: (error: string) => string): Promise<void>;
  addSnippet(snippet: Snippet, failMessage: (error: string) => string): Promise<void>;
  renamePack(from: string, to: string): Promise<void>;
  reloadLibrary(): Promise<void>;
  reloadRegistry(): Promise<void>;
  settled(): Promise<void>;
  takeRegistry(packs: unknown, arranged: unknown): void;
  packCommand(name: string, args: Record<string, unknown>): Promise<PackMeta[]>;
  // Until the page is torn down; later replies are ignored.
  dispose(): void;
}

function asRegistry(value: unknown): PackMeta[] {
  return Array.isArray(value) ? (value as PackMeta[]) : [];
}

function asLibrary(value: unknown): LibraryReply {
  const reply = value as Partial<LibraryReply> | null;
  return {
    snippets: Array.isArray(reply?.snippets) ? reply.snippets : [],
    revision: typeof reply?.revision === "number" ? reply.revision : 0,
  };
}

function applyChange(change: Change, list: readonly Snippet[]): readonly Snippet[] {
  return typeof change === "function" ? change(list) : change;
}

// A write's change applied to the list it was last applied to gives the list it gave
// then: the write stores the very list the page already shows (its prompts keep their
// objects, and with them their kept JSON text).
function sameForSame(apply: Write["apply"]): Write["apply"] {
  let from: readonly Snippet[] | undefined;
  let to: readonly Snippet[] = [];
  return (list) => {
    if (list !== from) {
      to = apply(list);
      from = list;
    }
    return to;
  };
}

const saveSnippets = (snippets: readonly Snippet[], baseRevision: number): Promise<unknown> =>
  invokeWritten("save_snippets", { snippets, baseRevision }, saveArgsText(snippets, baseRevision));

export function createLibraryStore(options: LibraryStoreOptions): LibraryStore {
  // The library as last stored (or read) and its revision.
  let stored: readonly Snippet[] = [];
  let revision = 0;
  let state: LibraryState = { snippets: [], libraryState: "loading", packMeta: [], packsArranged: false };
  const listeners = new Set<() => void>();
  const queue: Write[] = [];
  let running = false;
  let disposed = false;
  // Waiting for the queue to empty.
  let whenSettled: (() => void)[] = [];
  // Every registry answer takes a number; only the newest asked for is taken.
  let registryTicket = 0;

  const saveFailed = (message: string): void => (options.onSaveFailed ?? options.onError)(message);
  const saved = (): void => options.onSaved?.();

  const set = (patch: Partial<LibraryState>): void => {
    if (disposed) return;
    state = { ...state, ...patch };
    for (const l of listeners) l();
  };

  // What the page shows: the stored library with the waiting writes applied. A write
  // that was stored as shown leaves the same list, and the page nothing to redo.
  const refresh = (): void => {
    const snippets = queue.reduce((list, w) => w.apply(list), stored);
    if (snippets !== state.snippets) set({ snippets });
  };

  const readLibrary = async (): Promise<void> => {
    const reply = asLibrary(await invoke("get_snippets"));
    stored = adoptLibrary(reply.snippets, state.snippets);
    revision = reply.revision;
    set({ libraryState: "ready" });
  };

  // The reload after a refused write; its own failure is reported and swallowed.
  const reloadAfterFailure = async (): Promise<void> => {
    try {
      await readLibrary();
    } catch (error) {
      options.onError(`Couldn't reload the library: ${errorText(error)}`);
    }
  };

  const drain = async (): Promise<void> => {
    if (running) return;
    running = true;
    while (queue.length > 0 && !disposed) {
      const write = queue[0]!;
      try {
        const next = write.apply(stored);
        const reply = await write.send(next, revision);
        stored = reply.snippets ? adoptLibrary(reply.snippets, next) : next;
        revision = reply.revision;
        queue.shift();
        refresh();
        write.resolve();
      } catch (error) {
        queue.shift();
        const reloaded = await write.fail(error);
        const dropped = reloaded ? queue.filter((w) => w.whole) : [];
        if (dropped.length > 0) queue.splice(0, queue.length, ...queue.filter((w) => !w.whole));
        refresh();
        write.reject(error);
        for (const d of dropped) d.reject(error);
      }
    }
    running = false;
    const waiting = whenSettled;
    whenSettled = [];
    for (const settle of waiting) settle();
  };

  const enqueue = (parts: Omit<Write, "resolve" | "reject" | "whole"> & { whole?: boolean }): Promise<void> =>
    new Promise<void>((resolve, reject) => {
      queue.push({ ...parts, whole: parts.whole === true, apply: sameForSame(parts.apply), resolve, reject });
      refresh();
      void drain();
    });

  // A task that only reads: it waits for the writes before it.
  const enqueueRead = (read: () => Promise<void>): Promise<void> =>
    enqueue({
      apply: (list) => list,
      send: async () => {
        await read();
        return { snippets: stored, revision };
      },
      fail: async () => false,
    });

  const reloadRegistry = async (): Promise<void> => {
    const ticket = ++registryTicket;
    try {
      const cfg = (await invoke("get_config")) as { packs?: unknown; packsArranged?: unknown } | null;
      if (ticket === registryTicket) store.takeRegistry(cfg?.packs, cfg?.packsArranged);
    } catch {
      // The registry stays as it was; the next command replies with it anyway.
    }
  };

  const libraryCommand = (
    apply: Write["apply"],
    command: string,
    args: Record<string, unknown>,
    failure: (error: unknown) => Promise<boolean>,
  ): Promise<void> =>
    enqueue({
      apply,
      send: async () => {
        const reply = asLibrary(await invoke(command, args));
        saved();
        return { snippets: reply.snippets, revision: reply.revision };
      },
      fail: failure,
    }).finally(() => void reloadRegistry());

  const store: LibraryStore = {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },

    async load() {
      let reply: LibraryReply;
      try {
        reply = asLibrary(await invoke("get_snippets"));
      } catch (error) {
        set({ libraryState: "failed" });
        throw error;
      }
      let list = reply.snippets;
      let rev = reply.revision;
      const kept = list.filter((s) => !isEmptyDraft(s));
      if (kept.length < list.length) {
        try {
          rev = Number(await saveSnippets(kept, rev));
          list = kept;
        } catch {
          (options.warn ?? console.warn)("the draft sweep didn't save");
        }
      }
      stored = list;
      revision = rev;
      set({ libraryState: "ready" });
      refresh();
    },

    persist(next) {
      return enqueue({
        whole: true,
        apply: (list) => applyChange(next, list),
        send: async (list, base) => {
          const rev = Number(await saveSnippets(list, base));
          saved();
          return { revision: rev };
        },
        fail: async (error) => {
          await reloadAfterFailure();
          const stale = isSaveError(error) && error.kind === "stale";
          (stale ? options.onError : saveFailed)(saveFailureMessage(error));
          return true;
        },
      }).then(() => void reloadRegistry());
    },

    updateSnippet(id, edit, failMessage = (e) => `Couldn't save: ${e}`) {
      return libraryCommand(
        (list) => list.map((s) => (s.id === id ? { ...s, ...edit } : s)),
        "update_snippet",
        { id, edit },
        async (error) => {
          await reloadAfterFailure();
          saveFailed(failMessage(errorText(error)));
          return true;
        },
      );
    },

    addSnippet(snippet, failMessage) {
      return libraryCommand((list) => [...list, snippet], "add_snippet", { snippet }, async (error) => {
        options.onError(failMessage(errorText(error)));
        return false;
      });
    },

    renamePack(from, to) {
      return libraryCommand(
        (list) => list.map((s) => (s.pack === from ? { ...s, pack: to } : s)),
        "rename_pack",
        { from, to },
        async (error) => {
          options.onError(`Couldn't rename the pack: ${errorText(error)}`);
          return false;
        },
      );
    },

    reloadLibrary: () => enqueueRead(readLibrary),
    reloadRegistry,

    settled() {
      if (!running && queue.length === 0) return Promise.resolve();
      return new Promise<void>((resolve) => whenSettled.push(resolve));
    },

    takeRegistry(packs, arranged) {
      const packMeta = asRegistry(packs);
      const packsArranged = arranged === true;
      // Every library write reads the registry again; the same registry leaves the page
      // as it is (nothing to draw again).
      if (packsArranged === state.packsArranged && sameJson(packMeta, state.packMeta)) return;
      set({ packMeta, packsArranged });
    },

    async packCommand(name, args) {
      const ticket = ++registryTicket;
      try {
        const packs = asRegistry(await invoke(name, args));
        if (ticket === registryTicket) set({ packMeta: packs });
        return packs;
      } catch (error) {
        void reloadRegistry();
        throw error;
      }
    },

    dispose() {
      disposed = true;
      listeners.clear();
    },
  };
  return store;
}
