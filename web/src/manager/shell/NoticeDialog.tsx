// A notice read whole: a long notice's toast shows its first lines only (so that it
// never covers the view, nor another toast), and "Read all" opens this, which holds
// the whole text, scrolls when it is longer than the window and can be copied from.
import { Dialog } from "@base-ui/react/dialog";
import { useSyncExternalStore } from "react";
import { Button } from "../../panel";
import { noticeOpened, openedNotice, closeNotice } from "../store/toasts";

export function NoticeDialog() {
  const message = useSyncExternalStore(noticeOpened, openedNotice);
  return (
    <Dialog.Root open={message !== null} onOpenChange={(open) => !open && closeNotice()}>
      <Dialog.Portal>
        <Dialog.Backdrop className="fixed inset-0 z-40 bg-black/30" />
        <Dialog.Popup className="fixed left-1/2 top-1/2 z-50 flex max-h-[calc(100vh-2rem)] w-[min(32rem,calc(100vw-2rem))] -translate-x-1/2 -translate-y-1/2 flex-col rounded-xl border border-border bg-popover p-4 text-popover-foreground shadow-[var(--shadow-pop)] outline-none">
          <Dialog.Title className="text-sm font-semibold text-heading-strong">Notice</Dialog.Title>
          <Dialog.Description className="mt-2 min-h-0 overflow-y-auto whitespace-pre-wrap break-words text-ui select-text">
            {message}
          </Dialog.Description>
          <div className="mt-4 flex justify-end">
            <Dialog.Close render={<Button variant="outline" />}>Close</Dialog.Close>
          </div>
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
