// The editor's state for one prompt: its own copy of the fields, the save 600 ms
// after the last change (or at once through the root's pending-flush slot), and the
// tags following the stored prompt while the user has not touched them.
import { useCallback, useEffect, useRef, useState } from "react";
import type { Snippet } from "../../core/types";
import { writeLastPack } from "../../panel/storage";
import { useManager } from "../store/context";
import { buildEdit, followStoredTags, joinTags, type EditorFields } from "./editModel";

// The quiet time after the last keystroke before the edit is saved.
export const SAVE_DELAY_MS = 600;
// How long "Saved" stays before the indicator fades.
export const SAVED_SHOWN_MS = 2_000;

export type SaveState = "idle" | "saving" | "saved";

export function fieldsOf(prompt: Snippet): EditorFields {
  return {
    title: prompt.title,
    tagsText: joinTags(prompt.tags ?? []),
    text: prompt.text,
    configValues: { ...(prompt.configValues ?? {}) },
  };
}

export function useEditor(prompt: Snippet) {
  const ctx = useManager();
  const ctxRef = useRef(ctx);
  ctxRef.current = ctx;
  const id = prompt.id;

  const [fields, setFields] = useState<EditorFields>(() => fieldsOf(prompt));
  const fieldsRef = useRef(fields);
  const [saveState, setSaveState] = useState<SaveState>("idle");
  const tagsEdited = useRef(false);
  const saveTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const savedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Saves of this editor still on their way: the reload after a refused one must not
  // take the tags field back to the stored tags.
  const saving = useRef(0);

  // Rejects with the command's error when the save failed (the flush's callers, quit
  // and the update's installation, need to know).
  const saveNow = useCallback(async (): Promise<void> => {
    if (saveTimer.current !== null) clearTimeout(saveTimer.current);
    saveTimer.current = null;
    const slot = ctxRef.current.pendingFlush;
    if (slot.current === saveNow) slot.current = null;
    const stored = ctxRef.current.snippets.find((s) => s.id === id);
    if (!stored) return;
    const tagsWereEdited = tagsEdited.current;
    tagsEdited.current = false;
    const edit = buildEdit(fieldsRef.current, stored);
    saving.current += 1;
    try {
      await ctxRef.current.updateSnippet(id, edit);
    } catch (error) {
      // The root has reloaded the library and said why; the fields stay as typed,
      // the tags too.
      if (tagsWereEdited) tagsEdited.current = true;
      setSaveState("idle");
      throw error;
    } finally {
      saving.current -= 1;
    }
    writeLastPack(edit.pack);
    // A change typed while this save ran has its own save coming.
    if (saveTimer.current !== null) return;
    setSaveState("saved");
    if (savedTimer.current !== null) clearTimeout(savedTimer.current);
    savedTimer.current = setTimeout(() => {
      savedTimer.current = null;
      setSaveState((s) => (s === "saved" ? "idle" : s));
    }, SAVED_SHOWN_MS);
  }, [id]);

  const change = useCallback(
    (patch: Partial<EditorFields>) => {
      fieldsRef.current = { ...fieldsRef.current, ...patch };
      if (patch.tagsText !== undefined) tagsEdited.current = true;
      setFields(fieldsRef.current);
      setSaveState("saving");
      if (savedTimer.current !== null) clearTimeout(savedTimer.current);
      savedTimer.current = null;
      if (saveTimer.current !== null) clearTimeout(saveTimer.current);
      saveTimer.current = setTimeout(() => void saveNow().catch(() => {}), SAVE_DELAY_MS);
      ctxRef.current.pendingFlush.current = saveNow;
    },
    [saveNow],
  );

  // The stored tags, as one text, so the effect below runs only when they change.
  const storedTags = ctx.snippets.find((s) => s.id === id)?.tags ?? null;
  const storedTagsKey = storedTags ? storedTags.join("\u0000") : null;
  useEffect(() => {
    if (storedTagsKey === null || saving.current > 0) return;
    const next = followStoredTags(fieldsRef.current.tagsText, tagsEdited.current, storedTagsKey === "" ? [] : storedTagsKey.split("\u0000"));
    if (next === fieldsRef.current.tagsText) return;
    fieldsRef.current = { ...fieldsRef.current, tagsText: next };
    setFields(fieldsRef.current);
  }, [storedTagsKey]);

  // Going away (another prompt, another view, the page ending) saves what waits.
  useEffect(() => {
    const onPageHide = () => {
      if (saveTimer.current !== null) void saveNow().catch(() => {});
    };
    window.addEventListener("pagehide", onPageHide);
    return () => {
      window.removeEventListener("pagehide", onPageHide);
      if (savedTimer.current !== null) clearTimeout(savedTimer.current);
      if (saveTimer.current !== null) void saveNow().catch(() => {});
    };
  }, [saveNow]);

  return { fields, fieldsRef, change, saveState, saveNow };
}
