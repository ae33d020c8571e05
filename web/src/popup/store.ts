// What the popup's features share: the library, the user's clipboard text and the
// pack registry, as the native side last gave them. The native side is the only
// source: the popup reloads all of it at every summon and keeps no copy of its own.
// A reload that brings back exactly the library already shown (the same text: same
// revision, same prompts) keeps the prompts already read, so the list, its index and
// the search stay as they are instead of being built again for nothing.
import { useSyncExternalStore } from "react";
import { sameJson } from "../core/json";
import { requiredInputs } from "../core/template";
import { clipboardFacts } from "../core/clipboard";
import type { PackMeta, Snippet } from "../core/types";
import { invoke, invokeText } from "../panel/bridge";
import { runWhenIdle } from "../panel/idleWork";
import type { AppearancePrefs } from "../panel/storage";
import { prepareSearch } from "./list/warmUp";

export interface LibraryReply {
  snippets: Snippet[];
  revision: number;
}

export interface PopupData {
  prompts: readonly Snippet[];
  clipboard: string;
  packs: readonly PackMeta[];
  arranged: boolean;
  // The appearance settings as the native side keeps them: what the page shows where
  // local storage holds no copy of them yet (the manager was never opened).
  appearance: Partial<AppearancePrefs>;
  // Bumped by every load, so a view can tell a reload from the same data.
  loads: number;
}

let data: PopupData = { prompts: [], clipboard: "", packs: [], arranged: false, appearance: {}, loads: 0 };

const APPEARANCE_KEYS = ["theme", "palette", "density", "scale", "font", "codeFont"] as const;

function appearanceOf(config: Record<string, unknown>): Partial<AppearancePrefs> {
  const out: Partial<AppearancePrefs> = {};
  for (const key of APPEARANCE_KEYS) if (typeof config[key] === "string") out[key] = config[key];
  return out;
}
// The text of the library that data.prompts was read from; empty once the prompts
// came from anywhere else.
let promptsText = "";
const subscribers = new Set<() => void>();

function publish(next: Partial<PopupData>): void {
  data = { ...data, ...next };
  for (const s of subscribers) s();
}

export function popupData(): PopupData {
  return data;
}

export function usePopupData(): PopupData {
  return useSyncExternalStore(
    (cb) => {
      subscribers.add(cb);
      return () => subscribers.delete(cb);
    },
    popupData,
    popupData,
  );
}

// The text of a failure as a notice shows it: an error object's message, or the value.
export function errorText(e: unknown): string {
  if (typeof e === "object" && e !== null && "message" in e && typeof (e as { message: unknown }).message === "string") {
    return (e as { message: string }).message;
  }
  return String(e);
}

// Reloads on their way, and whether the last one to end brought everything it asked for.
let reloadsOnTheirWay = 0;
let lastReloadWhole = false;

// The page holds exactly what its last reload read: that reload ended without a failure,
// none is on its way, and no command's reply has replaced the prompts since. Only then
// does the native side's word that nothing changed since that read say the list held is
// the library's.
export function holdsLastRead(): boolean {
  return reloadsOnTheirWay === 0 && lastReloadWhole;
}

// The three loads of a summon, together. Rejects with the first failure's text.
// `clipboardRead`, when given, is called as soon as the clipboard's text is in, before
// the library's much larger answer: a summon whose list is known to be the library's
// needs nothing else before the keys typed at once can act.
export async function reloadAll(clipboardRead?: () => void): Promise<void> {
  reloadsOnTheirWay++;
  lastReloadWhole = false;
  try {
    await reload(clipboardRead);
    lastReloadWhole = true;
  } finally {
    reloadsOnTheirWay--;
  }
}

async function reload(clipboardRead?: () => void): Promise<void> {
  // With `clipboardRead` the clipboard is asked for alone, first: asked for beside the
  // library, its small answer would come behind the library's megabytes.
  let clipboardAnswer: Promise<string> | undefined;
  if (clipboardRead) {
    const text = await invoke<string>("get_clipboard_text");
    publish({ clipboard: clipboardText(text) });
    clipboardRead();
    clipboardAnswer = Promise.resolve(text);
  }
  const [libraryText, clipboard, config] = await Promise.all([
    invokeText("get_snippets"),
    clipboardAnswer ?? invoke<string>("get_clipboard_text"),
    invoke<Record<string, unknown>>("get_config"),
  ]);
  const library = libraryText === promptsText ? null : (JSON.parse(libraryText) as LibraryReply);
  // A library equal to the one shown keeps the list it has: what the page derived from
  // it (the search index, the ranking, the list's layout) stays valid, and the summon
  // neither repeats that work nor makes the first keystroke wait for it.
  const fresh = library !== null && !sameJson(library.snippets, data.prompts);
  const packs = Array.isArray(config.packs) ? (config.packs as PackMeta[]) : [];
  publish({
    prompts: fresh ? library.snippets : data.prompts,
    clipboard: clipboardText(clipboard),
    packs: sameJson(packs, data.packs) ? data.packs : packs,
    arranged: config.packsArranged === true,
    appearance: appearanceOf(config),
    loads: data.loads + 1,
  });
  if (library) promptsText = libraryText;
  if (fresh) prepareSearchWhenIdle(data.prompts);
}

// The search over a new library is prepared in spare time after the list is painted
// (see list/warmUp.ts), so the first keystroke finds it ready; a newer library stops
// the older preparation.
let stopPreparing = (): void => {};
function prepareSearchWhenIdle(prompts: readonly Snippet[]): void {
  stopPreparing();
  stopPreparing = runWhenIdle(prepareSearch(prompts));
}

// The clipboard's text as the native side answered it; nothing where it answered no text.
function clipboardText(answer: unknown): string {
  return typeof answer === "string" ? answer : "";
}

// Reads the clipboard again; a failure keeps the text shown.
export function refetchClipboard(): Promise<void> {
  return invoke<string>("get_clipboard_text").then(
    (text) => publish({ clipboard: clipboardText(text) }),
    () => {},
  );
}

// A command's reply carrying the whole library replaces the prompts.
export function takeLibrary(reply: LibraryReply): void {
  promptsText = "";
  lastReloadWhole = false;
  publish({ prompts: reply.snippets });
  prepareSearchWhenIdle(data.prompts);
}

// --- What the page derives per prompt, once per library ---

export interface PromptFacts {
  // The fill-in fields it asks for at paste time.
  inputs: string[];
  // Its text holds {clipboard}.
  clip: boolean;
}

const facts = new WeakMap<Snippet, PromptFacts>();

export function factsOf(s: Snippet): PromptFacts {
  let f = facts.get(s);
  if (!f) {
    f = { inputs: requiredInputs(s), clip: (s.text ?? "").includes("{clipboard}") };
    facts.set(s, f);
  }
  return f;
}

export function clipboardIsEmpty(text: string): boolean {
  return clipboardFacts(text).empty;
}
