// The "insert…" chip and its menu: a name typed in (double braces for a saved
// parameter), the built-ins the text lacks, and names the library already uses.
import { Plus } from "lucide-react";
import { header, type MenuEntry } from "../menus/entries";
import { useMenu } from "../menus/useMenu";
import { useManager } from "../store/context";
import { showError, showSuccess } from "../store/toasts";
import { missingBuiltins, placeholderToken, readTypedName, suggestedNames } from "./editModel";

export function insertMenuEntries(
  text: string,
  library: readonly { text: string }[],
  insert: (token: string) => void,
): MenuEntry[] {
  const row = (name: string): MenuEntry => {
    const token = placeholderToken("field", name);
    return { kind: "item", label: token, run: () => insert(token) };
  };
  const builtins = missingBuiltins(text);
  const used = suggestedNames(library, text);
  return [
    header("Insert a placeholder"),
    {
      kind: "input",
      placeholder: "name — Enter inserts it",
      onSubmit: (typed) => {
        const read = readTypedName(typed);
        if (!read.ok) {
          if (read.error) showError(read.error);
          return;
        }
        const token = placeholderToken(read.kind, read.name);
        insert(token);
        if (read.reshaped) showSuccess(`Inserted ${token}`);
      },
    },
    header("{name} asks each time; {{name}} saves a value", true),
    ...(builtins.length > 0 ? [header("Filled in when pasting"), ...builtins.map(row)] : []),
    ...(used.length > 0 ? [header("Fields used in the library"), ...used.map(row)] : []),
  ];
}

export function InsertMenu({ currentText, onInsert }: { currentText: () => string; onInsert: (token: string) => void }) {
  const { snippets } = useManager();
  const menu = useMenu();
  return (
    <>
      <button
        type="button"
        aria-label="Insert a placeholder"
        title="Insert a placeholder at the cursor"
        aria-haspopup="menu"
        onClick={(e) => {
          const r = e.currentTarget.getBoundingClientRect();
          menu.open(r.left, r.bottom + 4, insertMenuEntries(currentText(), snippets, onInsert));
        }}
        className="inline-flex h-5 cursor-pointer items-center gap-0.5 rounded-sm border border-dashed border-border px-2 text-xs text-muted-foreground hover:border-primary hover:text-foreground focus-ring"
      >
        <Plus aria-hidden className="size-3" />
        insert…
      </button>
      {menu.element}
    </>
  );
}
