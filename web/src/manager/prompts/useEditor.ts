// The editor's state for one prompt: its own copy of the fields, the save 600 ms
// after the last change (or at once through the root's pending-flush slot), and the
// tags following the stored prompt while the user has not touched them. An edit whose
// save failed stays unsaved, says so, and is saved again with the store's next round of
// retries, at the next change, when the editor goes away, and before a quit or an
// update's installation.
import { useCallback, useEffect, useRef, useState } from "react";
import type { Snippet } from "../../core/types";
import { writeLastPack } from "../../panel/storage";
import { useManager } from "../store/context";
import { errorText } from "../store/library";
import { buildEdit, followStoredTags, joinTags, type EditorFields } from "./editModel";

// The quiet time after the last keystroke before the edit is saved.
export const SAVE_DELAY_MS = 600;
// How long "Saved" stays before the indicator fades.
export const SAVED_SHOWN_MS = 2_000;

// "unsaved": the last save of the edit failed; `unsavedReason` says why.
export type SaveState = "idle" | "saving" | "saved" | "unsaved";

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

  // An edit kept from this prompt's last editor, which could not save it, is taken
  // over: shown, and still to be saved.
  const [kept] = useState(() => ctx.keptEdits.get(id) ?? null);
  const [fields, setFields] = useState<EditorFields>(() => kept?.fields ?? fieldsOf(prompt));
  const fieldsRef = useRef(fields);
  const [saveState, setSaveState] = useState<SaveState>(kept ? "unsaved" : "idle");
  const [unsavedReason, setUnsavedReason] = useState<string | null>(kept?.reason ?? null);
  const tagsEdited = useRef(false);
  const saveTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const savedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Tries a failed save again while the editor is open (in the store's rounds of
  // retries); once it has gone, the root tries the kept edit instead.
  const retry = useRef<(() => void) | null>(null);
  const gone = useRef(false);
  const stopRetry = () => {
    retry.current?.();
    retry.current = null;
  };
  // Saves of this editor still on their way: the reload after a refused one must not
  // take the tags field back to the stored tags.
  const saving = useRef(0);
  // Changes counted, and the count the last successful save was made at: the edit is
  // unsaved while they differ.
  const changes = useRef(kept ? 1 : 0);
  const savedAt = useRef(0);
  const unsaved = () => changes.current !== savedAt.current;

  // Rejects with the command's error when the save failed (the flush's callers, quit
  // and the update's installation, need to know). The slot keeps this function until
  // the edit is saved.
  const saveNow = useCallback(async (): Promise<void> => {
    if (saveTimer.current !== null) clearTimeout(saveTimer.current);
    saveTimer.current = null;
    stopRetry();
    const slot = ctxRef.current.pendingFlush;
    const stored = ctxRef.current.snippets.find((s) => s.id === id);
    if (!stored) {
      if (slot.current === saveNow) slot.current = null;
      return;
    }
    const at = changes.current;
    const tagsWereEdited = tagsEdited.current;
    tagsEdited.current = false;
    const edit = buildEdit(fieldsRef.current, stored);
    saving.current += 1;
    try {
      await ctxRef.current.updateSnippet(id, edit);
    } catch (error) {
      // The root has reloaded the library and said why; the fields stay as typed,
      // the tags too, and the edit waits to be saved again.
      if (tagsWereEdited) tagsEdited.current = true;
      if (changes.current === at) {
        setUnsavedReason(errorText(error));
        setSaveState("unsaved");
        if (!gone.current && saveTimer.current === null && retry.current === null) {
          retry.current = ctxRef.current.retryLater(() => {
            retry.current = null;
            void saveNow().catch(() => {});
          });
        }
      }
      throw error;
    } finally {
      saving.current -= 1;
    }
    writeLastPack(edit.pack);
    if (at > savedAt.current) savedAt.current = at;
    // A change typed while this save ran has its own save coming.
    if (changes.current !== at) return;
    if (slot.current === saveNow) slot.current = null;
    setUnsavedReason(null);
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
      changes.current += 1;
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

  // A kept edit is this editor's from now on, and waits in the slot like one whose
  // save failed here.
  useEffect(() => {
    if (!kept) return;
    const { keptEdits, pendingFlush } = ctxRef.current;
    if (keptEdits.get(id) === kept) keptEdits.delete(id);
    pendingFlush.current = saveNow;
  }, [kept, id, saveNow]);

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

  // Going away (another prompt, another view, the page ending) saves what waits. Until
  // that save has answered, the edit is kept by the root: the prompt's next editor
  // opens on it, and a quit saves it.
  useEffect(() => {
    const onPageHide = () => {
      if (unsaved()) void saveNow().catch(() => {});
    };
    window.addEventListener("pagehide", onPageHide);
    gone.current = false;
    return () => {
      gone.current = true;
      window.removeEventListener("pagehide", onPageHide);
      if (savedTimer.current !== null) clearTimeout(savedTimer.current);
      stopRetry();
      if (!unsaved()) return;
      const { keptEdits, pendingFlush } = ctxRef.current;
      const edit = { fields: fieldsRef.current, reason: null as string | null };
      keptEdits.set(id, edit);
      if (pendingFlush.current === saveNow) pendingFlush.current = null;
      saveNow().then(
        () => {
          if (keptEdits.get(id) === edit) keptEdits.delete(id);
        },
        (error: unknown) => keptEdits.failed(edit, error),
      );
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [saveNow, id]);

  return { fields, fieldsRef, change, saveState, unsavedReason, saveNow };
}
