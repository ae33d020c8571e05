// The offer of a newer version: its release notes and the choice between Later and
// installing now. Installing ends the process, so the editor's unsaved edit is saved
// first. The notes are not covered by the update's signature: they are drawn as text.
import { Dialog } from "@base-ui/react/dialog";
import { X } from "lucide-react";
import { useRef, useState } from "react";
import { releaseNotesBlocks, type NotesBlock } from "../../core/releaseNotes";
import { Button } from "../../panel/widgets";
import { APP_VERSION, PRODUCT_NAME } from "../../panel/version";
import { invoke } from "../../panel/bridge";
import { errorText } from "../store/library";
import type { UpdateInfo } from "../store/context";
import { showError } from "../store/toasts";

export interface UpdateDialogProps {
  info: UpdateInfo;
  onClose(): void;
  flush: () => Promise<void>;
}

// Consecutive items become one list; headings and paragraphs stand alone.
type NotesPart = { kind: "heading" | "text"; text: string } | { kind: "list"; items: string[] };

export function notesParts(blocks: readonly NotesBlock[]): NotesPart[] {
  const parts: NotesPart[] = [];
  for (const b of blocks) {
    const last = parts.at(-1);
    if (b.kind === "item") {
      if (last?.kind === "list") last.items.push(b.text);
      else parts.push({ kind: "list", items: [b.text] });
    } else parts.push({ kind: b.kind, text: b.text });
  }
  return parts;
}

function ReleaseNotes({ notes }: { notes: string }) {
  const parts = notesParts(releaseNotesBlocks(notes));
  if (parts.length === 0) return null;
  return (
    <section
      aria-label="Release notes"
      tabIndex={0}
      className="mt-3 max-h-[50vh] overflow-y-auto rounded-md border border-border bg-background px-3 py-2 text-ui text-foreground outline-none focus-visible:border-focus"
    >
      {parts.map((p, i) =>
        p.kind === "heading" ? (
          <h3 key={i} dir="auto" className="mt-2 font-semibold text-heading-strong first:mt-0">
            {p.text}
          </h3>
        ) : p.kind === "list" ? (
          <ul key={i} className="my-1 list-disc ps-5">
            {p.items.map((item, j) => (
              <li key={j} dir="auto">
                {item}
              </li>
            ))}
          </ul>
        ) : (
          <p key={i} dir="auto" className="my-1">
            {p.text}
          </p>
        ),
      )}
    </section>
  );
}

export function UpdateDialog({ info, onClose, flush }: UpdateDialogProps) {
  const [installing, setInstalling] = useState(false);
  // The dialog opens on its primary action: Enter installs rather than dismissing.
  const installRef = useRef<HTMLButtonElement>(null);

  // Later, Escape, the overlay and the close button all say "not now" to this version.
  const later = () => {
    invoke("dismiss_update", { version: info.version }).catch(() => {});
    onClose();
  };

  const install = async () => {
    setInstalling(true);
    try {
      await flush();
      await invoke("install_update");
    } catch (error) {
      showError(`Couldn't install the update: ${errorText(error)}`);
      setInstalling(false);
    }
  };

  return (
    <Dialog.Root open onOpenChange={(open) => !open && !installing && later()}>
      <Dialog.Portal>
        <Dialog.Backdrop className="fixed inset-0 z-40 bg-black/30" />
        <Dialog.Popup
          initialFocus={installRef}
          className="fixed left-1/2 top-1/2 z-50 flex max-h-[92vh] w-[min(30rem,calc(100vw-2rem))] -translate-x-1/2 -translate-y-1/2 flex-col rounded-xl border border-border bg-popover p-4 text-popover-foreground shadow-[var(--shadow-pop)] outline-none"
        >
          <Dialog.Close
            aria-label="Close"
            disabled={installing}
            render={<Button variant="ghost" size="icon-sm" className="absolute end-2 top-2" />}
          >
            <X aria-hidden />
          </Dialog.Close>
          <Dialog.Title className="pe-8 text-sm font-semibold text-heading-strong">
            {`${PRODUCT_NAME} `}
            <bdi>{info.version}</bdi>
            {" is available"}
          </Dialog.Title>
          <Dialog.Description className="mt-2 text-ui text-muted-foreground">
            {`You have ${APP_VERSION}. Installing downloads and checks the update, then ${PRODUCT_NAME} restarts.`}
          </Dialog.Description>
          <ReleaseNotes notes={info.notes} />
          <div className="mt-4 flex justify-end gap-2">
            <Button variant="secondary" disabled={installing} onClick={later}>
              Later
            </Button>
            <Button ref={installRef} disabled={installing} onClick={() => void install()}>
              {installing ? "Installing…" : "Install and restart"}
            </Button>
          </div>
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
