// WebKitGTK queues key events and mouse events apart: a click right after fast typing
// can reach the page before keys typed ahead of it, which then go to whatever has the
// focus after the click. A prompt row pressed while the editor has the focus in a field
// leaves the focus there, so those keys still land in the field, and the switch waits
// until they have come (no key for KEYS_QUIET_MS), so it saves them with the edit.

export const KEYS_QUIET_MS = 80;
// A key held down repeats: after this many the switch goes ahead all the same.
const MOST_KEYS = 64;

/** Whether the focus is in a field of the prompt editor. */
export function typingInEditor(): boolean {
  const el = document.activeElement;
  return (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement) && el.closest("[data-prompt-editor]") !== null;
}

/** Runs `run` once no key has come for KEYS_QUIET_MS. */
export function afterTypedKeys(run: () => void): void {
  let keys = 0;
  let timer: ReturnType<typeof setTimeout>;
  const done = () => {
    document.removeEventListener("keydown", onKey, true);
    run();
  };
  const onKey = () => {
    clearTimeout(timer);
    keys += 1;
    timer = setTimeout(done, keys >= MOST_KEYS ? 0 : KEYS_QUIET_MS);
  };
  document.addEventListener("keydown", onKey, true);
  timer = setTimeout(done, KEYS_QUIET_MS);
}
