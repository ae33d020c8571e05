// The store's saves against a stand-in of the native bridge that answers as the native
// side does and records each call's arguments and the text the bridge would send.
import { afterEach, beforeEach, describe, expect, test } from "vitest";
import type { Snippet } from "../../core";
import { createLibraryStore, type LibraryStore } from "./library";

interface Saved {
  args: { snippets: readonly Snippet[]; baseRevision: number };
  text: string;
}

function installNative(library: Snippet[]) {
  const saves: Saved[] = [];
  let revision = 1;
  globalThis.__VELLUMO_IPC__ = {
    invoke(name, args, options) {
      if (name === "get_snippets") return Promise.resolve({ snippets: structuredClone(library), revision });
      if (name === "get_config") return Promise.resolve({ packs: [], packsArranged: false });
      if (name === "save_snippets") {
        const given = args as Saved["args"];
        // What the window shell's bridge sends: the written text, else its own writing.
        const text = options?.argsText ? options.argsText.join("") : JSON.stringify(given);
        saves.push({ args: given, text });
        revision += 1;
        return Promise.resolve(revision);
      }
      return Promise.reject(`command ${name} not found`);
    },
    listen: () => () => {},
  };
  return saves;
}

const prompt = (id: string, more: Partial<Snippet> = {}): Snippet => ({
  id,
  title: `Title ${id}`,
  text: `Text of ${id} with "quotes", \\ and \u2028`,
  tags: ["a"],
  pack: "Pack",
  group: "",
  configValues: {},
  uses: 0,
  pinned: false,
  pinnedAt: 0,
  ...more,
});

describe("saves", () => {
  let store: LibraryStore;
  let saves: Saved[];
  beforeEach(async () => {
    saves = installNative([prompt("a"), prompt("b", { tags: ["ü", "x"] }), prompt("c")]);
    store = createLibraryStore({ onError: () => {} });
    await store.load();
  });
  afterEach(() => {
    store.dispose();
    globalThis.__VELLUMO_IPC__ = undefined;
  });

  // Each prompt's JSON is kept beside its object; a prompt that changed is a new
  // object and is written anew, never with the text kept for the one before it.
  test("every save sends JSON.stringify of the library the page shows", async () => {
    const changes: ((list: readonly Snippet[]) => readonly Snippet[])[] = [
      (list) => list.map((s) => (s.id === "a" ? { ...s, pinned: true, pinnedAt: 5 } : s)),
      (list) => list.map((s) => (s.id === "b" ? { ...s, text: "new text", tags: ["y"] } : s)),
      (list) => list.map((s) => (s.id === "a" ? { ...s, pinned: false, pinnedAt: 0 } : s)),
      (list) => [...list.filter((s) => s.id !== "c"), prompt("d")],
      (list) => [list[1]!, list[0]!, ...list.slice(2)],
    ];
    for (const change of changes) {
      await store.persist(change);
      const saved = saves.at(-1)!;
      expect(saved.text).toBe(JSON.stringify({ snippets: store.getState().snippets, baseRevision: saved.args.baseRevision }));
    }
    expect(saves.map((s) => s.args.snippets.map((p) => p.id).join(""))).toEqual(["abc", "abc", "abc", "abd", "bad"]);
    expect(JSON.parse(saves[1]!.text).snippets[1]).toMatchObject({ text: "new text", tags: ["y"] });
  });

  // The list the page showed at once is the list stored: the answer changes nothing.
  test("a save answered leaves the list shown as it was", async () => {
    const saved = store.persist((list) => list.map((s) => (s.id === "c" ? { ...s, group: "G" } : s)));
    const shown = store.getState().snippets;
    await saved;
    expect(store.getState().snippets).toBe(shown);
    expect(saves.at(-1)!.args.snippets).toBe(shown);
  });

  test("writes in a row each store the list shown after them", async () => {
    const first = store.persist((list) => list.map((s) => (s.id === "a" ? { ...s, title: "One" } : s)));
    const second = store.persist((list) => list.map((s) => (s.id === "a" ? { ...s, title: `${s.title} two` } : s)));
    const shown = store.getState().snippets;
    await Promise.all([first, second]);
    expect(store.getState().snippets).toBe(shown);
    expect(saves.map((s) => JSON.parse(s.text).snippets[0].title)).toEqual(["One", "One two"]);
    expect(saves.map((s) => s.args.baseRevision)).toEqual([1, 2]);
  });
});

// Every library write reads the registry again; only a different one is news.
test("the registry taken again unchanged changes nothing; a changed one is taken", () => {
  const store = createLibraryStore({ onError: () => {} });
  let told = 0;
  store.subscribe(() => (told += 1));
  store.takeRegistry([{ name: "A", locked: false, color: null }], false);
  const first = store.getState();
  store.takeRegistry([{ name: "A", locked: false, color: null }], false);
  expect(store.getState()).toBe(first);
  store.takeRegistry([{ name: "A", locked: true, color: null }], false);
  store.takeRegistry([{ name: "A", locked: true, color: null }], true);
  expect(store.getState().packMeta).toEqual([{ name: "A", locked: true, color: null }]);
  expect(store.getState().packsArranged).toBe(true);
  expect(told).toBe(3);
});

// update_snippet answers with the whole library, read back from the file: new objects
// for every prompt. The page keeps its own where they came back the same, so the tree
// and every kept JSON text stay as they were; what changed elsewhere is taken.
describe("a reply of the whole library", () => {
  let disk: Snippet[];
  let told: number;
  let store: LibraryStore;
  beforeEach(async () => {
    disk = [prompt("a"), prompt("b"), prompt("c")];
    globalThis.__VELLUMO_IPC__ = {
      invoke(name, args) {
        if (name === "get_snippets") return Promise.resolve({ snippets: structuredClone(disk), revision: 1 });
        if (name === "get_config") return Promise.resolve({ packs: [], packsArranged: false });
        if (name === "update_snippet") {
          const { id, edit } = args as { id: string; edit: Partial<Snippet> };
          disk = disk.map((s) => (s.id === id ? { ...s, ...edit } : s));
          return Promise.resolve({ snippets: structuredClone(disk), revision: 2 });
        }
        return Promise.reject(`command ${name} not found`);
      },
      listen: () => () => {},
    };
    store = createLibraryStore({ onError: () => {} });
    await store.load();
    told = 0;
    store.subscribe(() => (told += 1));
  });
  afterEach(() => {
    store.dispose();
    globalThis.__VELLUMO_IPC__ = undefined;
  });

  const edit = { title: "Title b", text: "typed", tags: ["a"], pack: "Pack", group: "", configValues: {} };

  test("saying what the page shows already leaves the list, and its objects, as they were", async () => {
    const before = store.getState().snippets;
    const saved = store.updateSnippet("b", edit);
    const shown = store.getState().snippets;
    expect(shown[1]).toMatchObject({ text: "typed" });
    expect(shown[0]).toBe(before[0]);
    await saved;
    expect(store.getState().snippets).toBe(shown);
    // Once when the edit was applied; the answer drew nothing again.
    expect(told).toBe(1);
  });

  test("a prompt changed elsewhere meanwhile is taken from the reply; the others keep their objects", async () => {
    const before = store.getState().snippets;
    disk = disk.map((s) => (s.id === "c" ? { ...s, pinned: true, pinnedAt: 9 } : s));
    await store.updateSnippet("b", edit);
    const after = store.getState().snippets;
    expect(after[0]).toBe(before[0]);
    expect(after[2]).toMatchObject({ pinned: true, pinnedAt: 9 });
    expect(after.map((s) => s.id)).toEqual(["a", "b", "c"]);
  });
});
