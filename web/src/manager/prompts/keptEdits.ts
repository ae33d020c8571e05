// Edits of prompts whose editor went away before they were saved (the save on the
// way out failed, or has not answered yet). The root holds them by prompt id: the
// prompt's next editor opens on the kept edit, and the quit and the update's
// installation save every one first.
import type { Snippet } from "../../core/types";
import { errorText, type SnippetEdit } from "../store/library";
import { buildEdit, type EditorFields } from "./editModel";

export interface KeptEdit {
  fields: EditorFields;
  // Why the last save failed; null while the save has not answered.
  reason: string | null;
}

export type KeptEdits = Map<string, KeptEdit>;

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
      edit.reason = errorText(error);
      failure ??= { error };
    }
  }
  if (failure) throw failure.error;
}
