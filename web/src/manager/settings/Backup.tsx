// Backup and import: the whole library out to the clipboard or a file, a pack or a
// library in from the clipboard or a file (through the review), and the data folder.
import { invoke } from "../../panel/bridge";
import { Button } from "../../panel/widgets";
import { header, type MenuEntry } from "../menus/entries";
import { useMenu } from "../menus/useMenu";
import { useManager } from "../store/context";
import { errorText } from "../store/library";
import { showError, showSuccess } from "../store/toasts";
import { exportLibrary } from "./exportLibrary";
import { report } from "./PacksSection";


export function Backup({ onReview }: { onReview: (text: string) => void }) {
  const ctx = useManager();
  const menu = useMenu();
  // A button that opens its menu below itself.
  const menuButton = (label: string, entries: MenuEntry[]) => (
    <Button
      variant="outline"
      aria-haspopup="menu"
      onClick={(e) => {
        const r = e.currentTarget.getBoundingClientRect();
        menu.open(r.left, r.bottom + 4, entries);
      }}
    >
      {label}
    </Button>
  );

  const exportTo = async (where: "clipboard" | "file") => {
    const { text, label } = exportLibrary(ctx.snippets, ctx.packNames());
    if (where === "clipboard") {
      await report(() => invoke("set_clipboard_text", { text }), `${label} copied to clipboard`, (e) => `Couldn't copy: ${e}`);
      return;
    }
    try {
      const path = await invoke<string | null>("export_pack_file", { name: "Vellumo library", text });
      if (path) showSuccess(`${label} saved to ${path}`);
    } catch (error) {
      showError(`Couldn't save the file: ${errorText(error)}`);
    }
  };

  const importFrom = async (where: "clipboard" | "file") => {
    if (where === "clipboard") {
      try {
        onReview(await invoke<string>("get_clipboard_text"));
      } catch (error) {
        showError(`Couldn't read the clipboard: ${errorText(error)}`);
      }
      return;
    }
    try {
      const text = await invoke<string | null>("import_pack_file");
      if (typeof text === "string") onReview(text);
    } catch (error) {
      showError(`Couldn't read the file: ${errorText(error)}`);
    }
  };

  return (
    <div className="flex flex-col gap-2">
      <div className="flex flex-wrap gap-2">
        {menuButton("Export…", [
          header("Export the library"),
          { kind: "item", label: "To clipboard", run: () => void exportTo("clipboard") },
          { kind: "item", label: "To file…", run: () => void exportTo("file") },
        ])}
        {menuButton("Import…", [
          header("Import a pack or a library"),
          { kind: "item", label: "From clipboard", run: () => void importFrom("clipboard") },
          { kind: "item", label: "From file…", run: () => void importFrom("file") },
        ])}
        <Button
          variant="outline"
          title="The data folder in the file manager: library, packs and the log file"
          onClick={() => void report(() => invoke("open_data_dir"), null, (e) => `Couldn't open the folder: ${e}`)}
        >
          Open folder
        </Button>
      </div>
      <p className="text-xs text-muted-foreground">
        Export writes every pack as the JSON Import reads, to the clipboard or a file. Open folder shows the data folder, with the
        library and the log file beside the packs.
      </p>
      {menu.element}
    </div>
  );
}
