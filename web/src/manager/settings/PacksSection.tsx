// The settings' Packs section: every pack as a panel with its file and what can be
// done with it, the new-pack field, and the import review while a text waits.
import { useState } from "react";
import { ChevronDown, ChevronRight, Lock } from "lucide-react";
import { DEFAULT_PACK_NAME } from "../../core/packNames";
import { plural } from "../../core/settings";
import { trim } from "../../core/text";
import { invoke } from "../../panel/bridge";
import { Button, isEnterKey, Panel, PanelBody } from "../../panel/widgets";
import { APP_IDENTIFIER } from "../../panel/version";
import { packExportText, type LibraryActions } from "../actions/useLibraryActions";
import { useManager } from "../store/context";
import { errorText } from "../store/library";
import { showError, showSuccess } from "../store/toasts";

declare global {
  // Set by the program before the page's scripts run.
  // eslint-disable-next-line no-var
  var __VELLUMO_PACKS_FOLDER__: unknown;
}

// Where the pack files live: the program names the real folder, which follows
// $XDG_DATA_HOME; a page without it (the widget gallery) names the usual place.
export function packsFolderText(value: unknown = globalThis.__VELLUMO_PACKS_FOLDER__): string {
  return typeof value === "string" && value !== "" ? value : `~/.local/share/${APP_IDENTIFIER}/packs/`;
}

// Runs a command and reports its outcome with the given texts.
export async function report(run: () => Promise<unknown>, success: string | null, failure: (error: string) => string): Promise<boolean> {
  try {
    await run();
  } catch (error) {
    showError(failure(errorText(error)));
    return false;
  }
  if (success) showSuccess(success);
  return true;
}

function PackPanel({ name, actions, onReview }: { name: string; actions: LibraryActions; onReview: (text: string) => void }) {
  const ctx = useManager();
  const [open, setOpen] = useState(false);
  const locked = ctx.isLocked(name);
  const prompts = ctx.snippets.filter((s) => (s.pack || DEFAULT_PACK_NAME) === name);
  const path = ctx.packMeta.find((p) => p.name === name)?.path ?? "";

  const readFile = async () => {
    try {
      onReview(await invoke<string>("read_pack_file", { path }));
    } catch (error) {
      showError(`Couldn't read the pack file: ${errorText(error)}`);
    }
  };

  return (
    <Panel open={open}>
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex w-full cursor-pointer items-center gap-1.5 rounded-md px-2 py-1.5 text-left text-ui hover:bg-hover focus-ring"
      >
        {open ? <ChevronDown aria-hidden className="size-4" /> : <ChevronRight aria-hidden className="size-4" />}
        <bdi className="min-w-0 truncate font-medium text-foreground">{name}</bdi>
        {locked && <Lock aria-label="locked" className="size-3.5 shrink-0 text-muted-foreground" />}
        <span className="ml-auto shrink-0 text-xs tabular-nums text-muted-foreground">{plural(prompts.length, "prompt")}</span>
      </button>
      {open && (
        <PanelBody className="flex flex-col gap-2 p-3">
          <p className="break-all font-mono text-xs text-muted-foreground">{path || "This pack has no file yet"}</p>
          <div className="flex flex-wrap gap-1.5">
            {path ? (
              <>
                <Button variant="outline" size="sm" onClick={() => void report(() => invoke("set_clipboard_text", { text: path }), "Path copied", (e) => `Couldn't copy the path: ${e}`)}>
                  Copy path
                </Button>
                <Button variant="outline" size="sm" onClick={() => void report(() => invoke("show_in_folder", { path }), null, (e) => `Couldn't open the folder: ${e}`)}>
                  Show in folder
                </Button>
                <Button variant="outline" size="sm" onClick={() => void readFile()}>
                  Import from this file…
                </Button>
                <Button
                  variant="outline"
                  size="sm"
                  onClick={() =>
                    void report(
                      () => invoke("set_clipboard_text", { text: packExportText(name, prompts) }),
                      `Pack "${name}" copied to clipboard`,
                      (e) => `Couldn't copy: ${e}`,
                    )
                  }
                >
                  Export to clipboard
                </Button>
              </>
            ) : (
              <Button
                variant="outline"
                size="sm"
                title="For sharing"
                onClick={() => void report(() => ctx.addPackFile(name), `"${name}" now has a file`, (e) => `Couldn't create a file for "${name}": ${e}`)}
              >
                Create pack file…
              </Button>
            )}
            {locked ? (
              <Button variant="destructive" size="sm" disabled title="Unlock the pack first (its menu in the sidebar)">
                Delete (locked)
              </Button>
            ) : (
              <Button variant="destructive" size="sm" onClick={() => actions.askDeletePack(name, prompts.length)}>
                Delete pack…
              </Button>
            )}
          </div>
        </PanelBody>
      )}
    </Panel>
  );
}

export function PacksSection({
  actions,
  review,
  onReview,
}: {
  actions: LibraryActions;
  review: React.ReactNode;
  onReview: (text: string) => void;
}) {
  const ctx = useManager();
  const [naming, setNaming] = useState(false);
  const names = ctx.packNames();

  return (
    <div className="flex flex-col gap-2">
      {names.length === 0 && (
        <p className="text-ui text-muted-foreground">No packs yet. New pack makes an empty one; Generate drafts one with an AI.</p>
      )}
      {names.map((name) => (
        <PackPanel key={name} name={name} actions={actions} onReview={onReview} />
      ))}
      <div className="flex flex-wrap items-center gap-2 pt-1">
        <Button variant="outline" onClick={() => ctx.openGenerate()}>
          Generate pack with AI…
        </Button>
        {naming ? (
          <input
            autoFocus
            placeholder="Pack name — Enter to create"
            aria-label="New pack"
            dir="auto"
            onKeyDown={(e) => {
              if (isEnterKey(e)) {
                e.preventDefault();
                const name = trim(e.currentTarget.value);
                setNaming(false);
                if (name !== "") void ctx.addPack(name);
              } else if (e.key === "Escape") {
                e.preventDefault();
                e.stopPropagation();
                setNaming(false);
              }
            }}
            onBlur={() => setNaming(false)}
            className="h-7 w-56 rounded-md border border-input bg-background px-2 text-ui text-foreground outline-none focus:border-focus"
          />
        ) : (
          <Button variant="outline" onClick={() => setNaming(true)}>
            New pack
          </Button>
        )}
      </div>
      {review}
      <p className="text-xs text-muted-foreground">
        {`Click a pack to see its file. Pack files under ${packsFolderText()} are always current — copy one to share or back up. An edit made in a file is overwritten on the next save, so bring changes in with Import. Imports are reviewed prompt-by-prompt before anything is added.`}
      </p>
    </div>
  );
}
