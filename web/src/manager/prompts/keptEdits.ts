// Edits of prompts whose editor went away before they were saved (the save on the
// way out failed, or has not answered yet). The root holds them by prompt id: the
// prompt's next editor opens on the kept edit, the sidebar marks their rows, a failed
// one is tried again with the store's rounds of retries while the manager is open, and
// the quit and the update's installation save every one first.
import type { Snippet } from "../../core/types";
import { errorText, type SnippetEdit } from "../store/library";
export { SAVE_RETRY_MS } from "../store/library";
import { buildEdit, type EditorFields } from "./editModel";

export interface KeptEdit {
  fields: EditorFields;
  // Why the last save failed; null while the save has not answered.
  reason: string | null;
}

/** The kept edits by prompt id; `subscribe` hears every change, a failure included. */
export class KeptEdits extends Map<string, KeptEdit> {
  private readonly listeners = new Set<() => void>();
  private shownIds: ReadonlySet<string> = new Set();

  override set(id: string, edit: KeptEdit): this {
    super.set(id, edit);
    this.changed();
    return this;
  }

  override delete(id: string): boolean {
    const had = super.delete(id);
    if (had) this.changed();
    return had;
  }

  /** Notes why the edit's save failed. */
  failed(edit: KeptEdit, error: unknown): void {
    edit.reason = errorText(error);
    this.changed();
  }

  /** Whether an edit waits to be tried again after a failed save. */
  anyFailed(): boolean {
    for (const edit of this.values()) if (edit.reason !== null) return true;
    return false;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The ids kept, as one object until they change (for useSyncExternalStore). */
  ids = (): ReadonlySet<string> => this.shownIds;

  private changed(): void {
    // The base constructor sets nothing, so this runs only for calls made later.
    this.shownIds = new Set(this.keys());
    for (const listener of this.listeners) listener();
  }
}

/**
 * Saves each kept edit whose prompt still exists, and forgets it once saved (or once
 * its prompt is gone). Rejects with the first failure; the edits not saved stay kept.
 */
export async function saveKeptEdits(
  kept: KeptEdits,
  stored: () => readonly Snippet[],
  save: (id: string, edit: SnippetEdit) => Promise<void>,
): Promise<void> {
  let failure: { error: unknown } | null = null;
  for (const [id, edit] of [...kept]) {
    const prompt = stored().find((s) => s.id === id);
    if (!prompt) {
      kept.delete(id);
      continue;
    }
    try {
      await save(id, buildEdit(edit.fields, prompt));
      if (kept.get(id) === edit) kept.delete(id);
    } catch (error) {
      kept.failed(edit, error);
      failure ??= { error };
    }
  }
  if (failure) throw failure.error;
}
