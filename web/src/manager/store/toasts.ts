// The manager page's toasts, bottom right: every outcome of an action is one of these
// kinds, and each kind closes after its own time. The latest undo toast is kept in a
// slot so that Ctrl+Z can run it.
import { toast } from "sonner";

export const SUCCESS_MS = 3_500;
export const ERROR_MS = 10_000;
export const ACTION_MS = 10_000;
export const UNDO_MS = 12_000;

export function showSuccess(message: string): void {
  toast.success(message, { duration: SUCCESS_MS });
}

// The same failure shows once: a repeat takes the place of the toast still showing
// (and its time starts again).
export function showError(message: string): void {
  toast.error(message, { id: `error:${message}`, duration: ERROR_MS, closeButton: true });
}

// Toasts that say an edit or a change could not be saved: they go once a save works.
const saveFailures = new Set<string>();

export function showSaveFailure(message: string, options: { sticky?: boolean } = {}): void {
  const id = `save:${message}`;
  saveFailures.add(id);
  toast.error(message, {
    id,
    duration: options.sticky ? Number.POSITIVE_INFINITY : ERROR_MS,
    closeButton: true,
    onDismiss: () => saveFailures.delete(id),
    onAutoClose: () => saveFailures.delete(id),
  });
}

export function clearSaveFailures(): void {
  for (const id of saveFailures) toast.dismiss(id);
  saveFailures.clear();
}

// A notice longer than this shows its first two lines in its toast, with "Read all",
// which opens the whole text (NoticeDialog): two notices then fit one above the other
// beside the view even in the smallest window at 125 % (the tray's notice beside a
// recovery's), and every notice can still be read whole. Decided when the toast is
// made: the toaster measures a toast's height once, as it first shows.
export const NOTICE_SHORT_CHARS = 90;
// Over the toaster's own clamp of stacked toasts (Toasts.tsx), so that the height the
// toaster measured stays the toast's height.
const NOTICE_LINES = "line-clamp-2!";

// The notice opened whole, for NoticeDialog.
let opened: string | null = null;
const openedListeners = new Set<() => void>();
const setOpened = (message: string | null): void => {
  opened = message;
  for (const l of openedListeners) l();
};
export const openedNotice = (): string | null => opened;
export const closeNotice = (): void => setOpened(null);
export function noticeOpened(listener: () => void): () => void {
  openedListeners.add(listener);
  return () => openedListeners.delete(listener);
}

// Load failures and notices stay until the user closes them; `onClose` runs then. The
// same message shows once: a notice can reach the page twice (raised while the page
// loads, it comes with the queued notices and as an event), and a repeat takes the
// place of the toast still showing. A notice from the program (`oncePerLaunch`) goes
// also when the window closes after showing it (`windowHidden`): the page lives on
// behind a closed window, and each opening would show it again over the editor.
export function showSticky(message: string, onClose?: () => void, options: { oncePerLaunch?: boolean } = {}): void {
  const long = message.length > NOTICE_SHORT_CHARS;
  const id = `sticky:${message}`;
  if (options.oncePerLaunch) launchNotices.set(id, pageShown());
  toast.error(message, {
    id,
    duration: Number.POSITIVE_INFINITY,
    closeButton: true,
    onDismiss: () => {
      const gone = launchNotices.get(id);
      launchNotices.delete(id);
      // Taken away with the window: not closed by the user, who may want it remembered.
      if (gone !== GONE_WITH_WINDOW) onClose?.();
    },
    ...(long
      ? {
          classNames: { title: NOTICE_LINES },
          action: {
            label: "Read all",
            onClick: (event: { preventDefault(): void }) => {
              // The toast stays until it is closed: the text is read, not dismissed.
              event.preventDefault();
              setOpened(message);
            },
          },
        }
      : {}),
  });
}

// The program's notices on show: whether the window has shown each (true), not yet
// (false), or it went with the window's close.
const GONE_WITH_WINDOW = "gone";
const launchNotices = new Map<string, boolean | typeof GONE_WITH_WINDOW>();
const pageShown = (): boolean => typeof document === "undefined" || document.visibilityState !== "hidden";

// The window was shown: every notice on the page has been on the screen.
export function windowShown(): void {
  for (const [id, seen] of launchNotices) if (seen === false) launchNotices.set(id, true);
}

// The window was closed (hidden): the notices it showed go; those that came while it
// was hidden stay for its next opening.
export function windowHidden(): void {
  for (const [id, seen] of launchNotices) {
    if (seen !== true) continue;
    launchNotices.set(id, GONE_WITH_WINDOW);
    toast.dismiss(id);
  }
}

// A confirmation with one button of its own.
export function showAction(message: string, label: string, run: () => void): void {
  toast.success(message, { duration: ACTION_MS, closeButton: true, action: { label, onClick: () => run() } });
}

let latestUndo: { id: string | number; undo: () => void } | null = null;

function forget(id: string | number): void {
  if (latestUndo?.id === id) latestUndo = null;
}

// A change that can be taken back. Its own button always runs its undo, also after
// a newer undo toast took the slot; Ctrl+Z runs only the newest (`runLatestUndo`).
export function showUndo(message: string, undo: () => void): void {
  const id = toast(message, {
    duration: UNDO_MS,
    closeButton: true,
    action: {
      label: "Undo",
      onClick: () => {
        forget(id);
        undo();
      },
    },
    onDismiss: () => forget(id),
    onAutoClose: () => forget(id),
  });
  latestUndo = { id, undo };
}

// Ctrl+Z: dismisses the newest undo toast and runs its undo. False when there is none.
export function runLatestUndo(): boolean {
  const slot = latestUndo;
  if (!slot) return false;
  latestUndo = null;
  toast.dismiss(slot.id);
  slot.undo();
  return true;
}
