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
//   the whole list with save_snippets. A refusal as stale (another window changed the
//   library) reloads it, is reported through `onError` and rejects (the caller shows
//   no success); the persists queued behind it are dropped and reject too: each is a
//   whole list made on a state that was not stored. A save the data folder refused
//   keeps its change as a typed edit is kept: it stays shown, the promise resolves,
//   and the change goes in with the next whole write that is stored (the next persist,
//   the store's own retry, or the one right after any other write succeeds).
// - `updateSnippet(id, edit)`, `addSnippet(snippet)`, `renamePack(from, to)`: the
//   commands whose reply is the whole library; same queue. They carry no revision
//   and change only what they name, so a failure before them does not drop them: they
//   go on against the library as stored. A reply (and a reload) keeps the shown object
//   of every prompt that came back the same (adopt.ts), so a reply that says what the
//   page shows already leaves the state as it is. Their failure texts are given by the
//   caller (`failMessage`), since each surface words its own.
// - While saves fail: the first failure reloads the library and is reported; a save
//   that fails the same way as the one before reloads nothing and reports nothing (a
//   closed toast stays closed). What waits is tried again in rounds, SAVE_RETRY_MS
//   after the failure and twice as long after each round that failed too, up to
//   SAVE_RETRY_MOST_MS; `retryLater(fn)` puts a try of the caller's own (an edit the
//   editor keeps) into the next round. Once any write is stored, the held changes and
//   the tries waiting for a round go at once.
// - `saveHeld()`: waits for every write asked for so far (a save still on its way may
//   yet be refused and held), then sends the held changes; rejects when that save
//   fails (the quit and the update's installation must not end the process on an
//   unsaved change).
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

// What a success toast adds while the change it reports is held, not stored: the
// data folder refused it, and it goes in with the next save that is stored.
export const NOT_SAVED_YET = " — not saved yet: the data folder refused the write, and Vellumo keeps trying";

export function heldNote(message: string, held: boolean): string {
  return held ? message + NOT_SAVED_YET : message;
}

export function saveFailureMessage(error: unknown): string {
  if (isSaveError(error)) {
    return error.kind === "stale" ? STALE_MESSAGE : `Couldn't save: ${error.message}`;
  }
  return `Couldn't save: ${errorText(error)}`;
}

// A save the data folder refused is tried again after this long, and after twice as
// long for each round of tries that failed as well, up to SAVE_RETRY_MOST_MS: a folder
// that stays read-only costs one try a minute rather than one every few seconds.
export const SAVE_RETRY_MS = 5_000;
export const SAVE_RETRY_MOST_MS = 60_000;

export function retryDelay(failedRounds: number): number {
  return Math.min(SAVE_RETRY_MOST_MS, SAVE_RETRY_MS * 2 ** failedRounds);
}

// How a failed write leaves the queue: "on" goes on with the writes behind it;
// "reloaded" (a refusal as stale) drops the whole writes behind it; "held" keeps its
// change shown, to go in with the next whole write that is stored.
type Outcome = "on" | "reloaded" | "held";

// One write: how it changes the library at once, and how it is stored.
interface Write {
  // "whole": save_snippets with the whole list and the revision it was made on (the
  // held changes go in with it); "command": a command that changes what it names;
  // "read": only reads.
  kind: "whole" | "command" | "read";
  apply(list: readonly Snippet[]): readonly Snippet[];
  // Stores `next` (the change applied to the stored library); the library in the
  // reply, when the command gives one, replaces it.
  send(next: readonly Snippet[], revision: number): Promise<{ snippets?: readonly Snippet[]; revision: number }>;
  fail(error: unknown): Promise<Outcome>;
  resolve(): void;
  reject(error: unknown): void;
}

export interface LibraryStoreOptions {
  // Shows a failure to the user (an error toast).
  onError(message: string): void;
  // A write the data folder refused (not one refused as stale): shown like onError
  // where not given. `onSaved` runs after every write that was stored.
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
  // A try of the caller's own for the next round of retries; the returned function
  // takes it back.
  retryLater(retry: () => void): () => void;
  // Whether a change the data folder refused waits to be stored.
  hasHeld(): boolean;
  saveHeld(): Promise<void>;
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
  // The changes of whole writes the data folder refused, in the order made: shown on
  // top of the stored library until a whole write takes them in.
  let held: Write["apply"][] = [];
  let running = false;
  let disposed = false;
  // Waiting for the queue to empty.
  let whenSettled: (() => void)[] = [];
  // Every registry answer takes a number; only the newest asked for is taken.
  let registryTicket = 0;
  // While saves fail: what the last failure said (a repeat says nothing new), the
  // rounds of tries that failed since, the tries waiting for the next round and its timer.
  let failing: string | null = null;
  let failedRounds = 0;
  const retries = new Set<() => void>();
  let retryTimer: ReturnType<typeof setTimeout> | null = null;

  const saveFailed = (message: string): void => (options.onSaveFailed ?? options.onError)(message);

  const set = (patch: Partial<LibraryState>): void => {
    if (disposed) return;
    state = { ...state, ...patch };
    for (const l of listeners) l();
  };

  const withHeld = (list: readonly Snippet[]): readonly Snippet[] => held.reduce((l, apply) => apply(l), list);

  // What the page shows: the stored library with the held changes and the waiting
  // writes applied. A write that was stored as shown leaves the same list, and the
  // page nothing to redo.
  const refresh = (): void => {
    const snippets = queue.reduce((list, w) => w.apply(list), withHeld(stored));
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

  const planRetry = (): void => {
    if (retryTimer !== null || disposed || (held.length === 0 && retries.size === 0)) return;
    retryTimer = setTimeout(() => {
      retryTimer = null;
      failedRounds += 1;
      runRetries();
    }, retryDelay(failedRounds));
  };

  // A save the data folder refused. The first of a run reloads the library and is
  // reported; one that fails as the one before did changes nothing on the page.
  const refused = async (message: string): Promise<void> => {
    if (message !== failing) {
      failing = message;
      await reloadAfterFailure();
      saveFailed(message);
    }
  };

  // A write was stored: the folder takes writes again.
  const wrote = (): void => {
    failing = null;
    failedRounds = 0;
    if (retryTimer !== null) clearTimeout(retryTimer);
    retryTimer = null;
    options.onSaved?.();
  };

  const drain = async (): Promise<void> => {
    if (running) return;
    running = true;
    while (queue.length > 0 && !disposed) {
      const write = queue[0]!;
      try {
        const base = write.kind === "whole" ? withHeld(stored) : stored;
        const next = write.apply(base);
        const reply = await write.send(next, revision);
        stored = reply.snippets ? adoptLibrary(reply.snippets, next) : next;
        revision = reply.revision;
        if (write.kind === "whole") held = [];
        queue.shift();
        if (write.kind !== "read") {
          wrote();
          runRetries();
        }
        refresh();
        write.resolve();
      } catch (error) {
        queue.shift();
        const outcome = await write.fail(error);
        if (outcome === "held") held.push(write.apply);
        const dropped = outcome === "reloaded" ? queue.filter((w) => w.kind === "whole") : [];
        if (dropped.length > 0) queue.splice(0, queue.length, ...queue.filter((w) => w.kind !== "whole"));
        refresh();
        if (outcome === "held") write.resolve();
        else write.reject(error);
        for (const d of dropped) d.reject(error);
        planRetry();
      }
    }
    running = false;
    const waiting = whenSettled;
    whenSettled = [];
    for (const settle of waiting) settle();
  };

  const enqueue = (parts: Omit<Write, "resolve" | "reject">): Promise<void> =>
    new Promise<void>((resolve, reject) => {
      queue.push({ ...parts, apply: sameForSame(parts.apply), resolve, reject });
      refresh();
      void drain();
    });

  // A task that only reads: it waits for the writes before it.
  const enqueueRead = (read: () => Promise<void>): Promise<void> =>
    enqueue({
      kind: "read",
      apply: (list) => list,
      send: async () => {
        await read();
        return { snippets: stored, revision };
      },
      fail: async () => "on",
    });

  // The held changes, stored on their own (a whole write of the library as shown).
  // Nothing is sent when a whole write before it has taken them in already.
  const saveHeldChanges = (): Promise<void> =>
    enqueue({
      kind: "whole",
      apply: (list) => list,
      send: async (list, base) => (held.length === 0 ? { revision: base } : { revision: Number(await saveSnippets(list, base)) }),
      fail: async (error) => {
        // Refused as stale: another window saved meanwhile. The held changes are kept
        // (on the library as read now) and go with the next try.
        if (isSaveError(error) && error.kind === "stale") await reloadAfterFailure();
        else await refused(saveFailureMessage(error));
        return "on";
      },
    });

  // The tries waiting for a round, and the held changes, go now.
  function runRetries(): void {
    if (held.length > 0 && !queue.some((w) => w.kind === "whole")) void saveHeldChanges().catch(() => {});
    const due = [...retries];
    retries.clear();
    for (const retry of due) retry();
  }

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
    failure: (error: unknown) => Promise<Outcome>,
  ): Promise<void> =>
    enqueue({
      kind: "command",
      apply,
      send: async () => {
        const reply = asLibrary(await invoke(command, args));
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
        kind: "whole",
        apply: (list) => applyChange(next, list),
        send: async (list, base) => ({ revision: Number(await saveSnippets(list, base)) }),
        fail: async (error) => {
          if (isSaveError(error) && error.kind === "stale") {
            await reloadAfterFailure();
            options.onError(STALE_MESSAGE);
            return "reloaded";
          }
          await refused(saveFailureMessage(error));
          return "held";
        },
      }).then(() => void reloadRegistry());
    },

    updateSnippet(id, edit, failMessage = (e) => `Couldn't save: ${e}`) {
      return libraryCommand(
        (list) => list.map((s) => (s.id === id ? { ...s, ...edit } : s)),
        "update_snippet",
        { id, edit },
        async (error) => {
          // The caller keeps the edit and tries it again (retryLater).
          await refused(failMessage(errorText(error)));
          return "on";
        },
      );
    },

    addSnippet(snippet, failMessage) {
      return libraryCommand((list) => [...list, snippet], "add_snippet", { snippet }, async (error) => {
        options.onError(failMessage(errorText(error)));
        return "on";
      });
    },

    renamePack(from, to) {
      return libraryCommand(
        (list) => list.map((s) => (s.pack === from ? { ...s, pack: to } : s)),
        "rename_pack",
        { from, to },
        async (error) => {
          options.onError(`Couldn't rename the pack: ${errorText(error)}`);
          return "on";
        },
      );
    },

    reloadLibrary: () => enqueueRead(readLibrary),
    reloadRegistry,

    retryLater(retry) {
      retries.add(retry);
      planRetry();
      return () => void retries.delete(retry);
    },

    hasHeld: () => held.length > 0,

    async saveHeld() {
      await store.settled();
      if (held.length > 0) await saveHeldChanges();
    },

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
      retries.clear();
      if (retryTimer !== null) clearTimeout(retryTimer);
      retryTimer = null;
    },
  };
  return store;
}
