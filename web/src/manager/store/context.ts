// ManagerCtx: what the root of the manager page hands to every view. Views read it
// with `useManager()` and change the library, the registry and the settings only
// through its operations (they write no file and call no library command themselves).
//
// For the views that plug into the shell (editor, overview, settings, dialogs):
// - `snippets` is the library as shown (writes still waiting are applied already);
//   `persist(change)` saves a new list or a function of the current one, and rejects
//   after it has reloaded and told the user why. Prefer the function form.
// - `updateSnippet(id, edit)` saves one prompt's edit; `pendingFlush.current` is the
//   slot where the editor leaves a function that saves its unsaved edit now (the quit
//   hand-shake and the update installation wait for it). `keptEdits` holds the edits
//   of editors that went away before their save succeeded (prompts/keptEdits.ts).
// - `view` says what the right side shows; `select`, `openOverview`, `openAll` and
//   `showSettings` change it.
// - Toasts: import `showSuccess`, `showError`, `showUndo`, `showAction`, `showSticky`
//   from "../store/toasts" (each kind has its own duration).
import { createContext, useContext } from "react";
import type { PackMeta, Snippet } from "../../core";
import type { Folds } from "../../core";
import type { OrderChoice } from "../../core";
import type { AppearancePrefs } from "../../panel";
import type { KeptEdits } from "../prompts/keptEdits";
import type { FilterQuery } from "./filterQuery";
import type { Change, LoadState, SnippetEdit } from "./library";

export type Surface = "sidebar" | "overview" | "editor" | "settings";

// A pack, or a group of a pack.
export interface Focus {
  pack: string;
  group?: string | undefined;
}

export type View = { kind: "prompt" } | { kind: "overview"; focus: Focus } | { kind: "all" };

export interface Renaming {
  name: string;
  surface: Surface;
  fresh: boolean;
}

export interface RenamingGroup {
  key: string;
  surface: Surface;
}

export interface UpdateInfo {
  version: string;
  notes: string;
}

export interface UpdateState {
  autoCheck: boolean;
  available: UpdateInfo | null;
}

export interface NewPromptTarget {
  pack?: string | undefined;
  group?: string | undefined;
}

export interface AddPackOptions {
  quiet?: boolean;
}

export interface ManagerContext {
  // Library and registry.
  snippets: readonly Snippet[];
  libraryState: LoadState;
  packMeta: readonly PackMeta[];
  persist(next: Change): Promise<void>;
  // Whether a change the data folder refused waits to be stored (a success toast
  // says so: heldNote).
  changesHeld(): boolean;
  updateSnippet(id: string, edit: SnippetEdit): Promise<void>;
  setPackLocked(name: string, locked: boolean): Promise<PackMeta[]>;
  setPackColor(name: string, color: string | null): Promise<PackMeta[]>;
  arrangePacks(names: readonly string[]): Promise<PackMeta[]>;
  addPackFile(name: string): Promise<string>;
  addPack(name: string, options?: AddPackOptions): Promise<boolean>;
  deletePack(name: string): Promise<void>;
  renamePack(from: string, to: string): Promise<void>;
  deleteWithUndo(ids: Iterable<string>, message: string, options?: { pack?: PackMeta }): Promise<number>;
  newPrompt(target?: NewPromptTarget): Promise<boolean>;
  isLocked(name: string): boolean;
  packNames(extra?: string | null): string[];
  allTags: readonly string[];

  // Selection and view.
  activeId: string | null;
  selection: ReadonlySet<string>;
  selectionAnchor: string | null;
  view: View;
  settingsOpen: boolean;
  select(id: string | null): void;
  setSelection(ids: ReadonlySet<string>, anchor?: string | null): void;
  openOverview(focus: Focus): void;
  openAll(): void;
  showSettings(open: boolean): void;

  // Sidebar view options. The filter's text is read with useFilterText(filter).
  filter: FilterQuery;
  orderBy: OrderChoice;
  setOrderBy(value: OrderChoice): void;
  grouped: boolean;
  setGrouped(value: boolean): void;
  folds: Folds;
  togglePackFold(name: string): void;
  toggleGroupFold(key: string): void;
  foldAll(collapse: boolean): void;
  unfold(pack: string, group?: string | null): void;
  carryGroupFold(pack: string, from: string, to: string): void;

  // In-place renames.
  renaming: Renaming | null;
  setRenaming(value: Renaming | null): void;
  renamingGroup: RenamingGroup | null;
  setRenamingGroup(value: RenamingGroup | null): void;

  // Settings.
  hotkey: string | null;
  setHotkey(value: string): void;
  prefs: AppearancePrefs;
  savePrefs(partial: Partial<AppearancePrefs>): Promise<boolean>;
  autostart: boolean | null;
  readAutostart(): Promise<void>;
  setAutostart(value: boolean): Promise<void>;

  // Updates and dialogs.
  update: UpdateState | null;
  openUpdateOffer(info?: UpdateInfo): void;
  setAutoUpdateCheck(value: boolean): Promise<void>;
  openGenerate(): void;
  pendingFlush: { current: (() => Promise<void>) | null };
  keptEdits: KeptEdits;
  // Puts a try of a failed save into the next round of retries (library.ts); the
  // returned function takes it back.
  retryLater(retry: () => void): () => void;
}

export const ManagerCtx = createContext<ManagerContext | null>(null);

export function useManager(): ManagerContext {
  const ctx = useContext(ManagerCtx);
  if (!ctx) throw new Error("useManager must be used inside <ManagerCtx.Provider>");
  return ctx;
}
