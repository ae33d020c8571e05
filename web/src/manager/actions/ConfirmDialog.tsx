// The confirmation before a deletion: of prompts, a pack or a group. Cancel, Escape
// or a click outside closes it without deleting.
import { Dialog } from "@base-ui/react/dialog";
import { plural } from "../../core";
import { Button } from "../../panel";

export type Ask =
  | { kind: "prompts"; ids: string[]; title: string }
  | { kind: "pack"; name: string; count: number }
  | { kind: "group"; pack: string; group: string; count: number };

export interface ConfirmText {
  title: string;
  description: string;
  button: string;
}

export function confirmText(ask: Ask): ConfirmText {
  const keep = "Undo stays on offer for a moment afterwards.";
  switch (ask.kind) {
    case "prompts":
      return ask.ids.length === 1
        ? { title: `Delete "${ask.title}"?`, description: keep, button: "Delete" }
        : { title: `Delete ${plural(ask.ids.length, "prompt")}?`, description: keep, button: "Delete" };
    case "pack":
      return {
        title: `Delete pack "${ask.name}"?`,
        description:
          (ask.count > 0 ? `This deletes all ${plural(ask.count, "prompt")} in it. ` : "The pack is empty. ") +
          "Its file is kept under packs/deleted/, and Undo puts " +
          (ask.count > 0 ? "the prompts and the pack" : "the pack") +
          " back.",
        button: "Delete pack",
      };
    case "group":
      return {
        title: `Delete group "${ask.group}"?`,
        description:
          "This deletes " +
          (ask.count === 1 ? "the 1 prompt" : `all ${ask.count} prompts`) +
          ` in it from "${ask.pack}". To keep the prompts, choose Ungroup instead.`,
        button: `Delete ${plural(ask.count, "prompt")}`,
      };
  }
}

export function ConfirmDialog(props: { ask: Ask | null; onClose(): void; onConfirm(ask: Ask): void }) {
  const { ask, onClose, onConfirm } = props;
  const text = ask ? confirmText(ask) : null;
  return (
    <Dialog.Root open={ask !== null} onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Backdrop className="fixed inset-0 z-40 bg-black/30" />
        <Dialog.Popup className="fixed left-1/2 top-1/3 z-50 w-[min(26rem,calc(100vw-2rem))] -translate-x-1/2 rounded-xl border border-border bg-popover p-4 text-popover-foreground shadow-[var(--shadow-pop)] outline-none">
          {text && ask && (
            <>
              <Dialog.Title className="text-sm font-semibold text-heading-strong">
                <bdi dir="auto">{text.title}</bdi>
              </Dialog.Title>
              <Dialog.Description className="mt-2 text-ui text-muted-foreground">{text.description}</Dialog.Description>
              <div className="mt-4 flex justify-end gap-2">
                <Dialog.Close render={<Button variant="outline" />}>Cancel</Dialog.Close>
                <Button variant="destructive" onClick={() => onConfirm(ask)}>
                  {text.button}
                </Button>
              </div>
            </>
          )}
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
