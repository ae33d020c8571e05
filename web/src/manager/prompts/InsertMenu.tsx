// The "insert…" chip and its menu: a name typed in (double braces for a saved
// parameter), the built-ins the text lacks, and names the library already uses.
import { useRef, useState } from "react";
import { Popover } from "@base-ui/react/popover";
import { Plus } from "lucide-react";
import { isEnterKey } from "../../panel/widgets";
import { MENU_ITEM_CLASS, POPOVER_CLASS } from "../../panel/widgets/looks";
import { cn } from "../../panel/cn";
import { useManager } from "../store/context";
import { showError, showSuccess } from "../store/toasts";
import { missingBuiltins, placeholderToken, readTypedName, suggestedNames } from "./editModel";

function Header({ children, name = false }: { children: string; name?: boolean }) {
  return <div className={cn("px-2 pb-1 pt-2 first:pt-1", name ? "name-label" : "section-label")}>{children}</div>;
}

export function InsertMenu({ text, onInsert }: { text: string; onInsert: (token: string) => void }) {
  const { snippets } = useManager();
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState("");
  const inputRef = useRef<HTMLInputElement>(null);

  const insert = (token: string) => {
    setOpen(false);
    onInsert(token);
  };

  const submit = () => {
    const read = readTypedName(typed);
    if (!read.ok) {
      if (read.error) showError(read.error);
      else setOpen(false);
      return;
    }
    const token = placeholderToken(read.kind, read.name);
    insert(token);
    if (read.reshaped) showSuccess(`Inserted ${token}`);
  };

  const builtins = open ? missingBuiltins(text) : [];
  const library = open ? suggestedNames(snippets, text) : [];

  return (
    <Popover.Root
      open={open}
      onOpenChange={(next) => {
        setOpen(next);
        if (next) setTyped("");
      }}
    >
      <Popover.Trigger
        aria-label="Insert a placeholder"
        title="Insert a placeholder at the cursor"
        className="inline-flex h-5 cursor-pointer items-center gap-0.5 rounded-sm border border-dashed border-border px-2 text-xs text-muted-foreground hover:border-primary hover:text-foreground focus-ring"
      >
        <Plus aria-hidden className="size-3" />
        insert…
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Positioner side="bottom" align="start" sideOffset={4} className="z-50">
          <Popover.Popup initialFocus={inputRef} className={cn(POPOVER_CLASS, "w-72 max-w-[calc(100vw-1rem)]")}>
            <Header>Insert a placeholder</Header>
            <input
              ref={inputRef}
              value={typed}
              placeholder="name — Enter inserts it"
              aria-label="Placeholder name"
              onChange={(e) => setTyped(e.target.value)}
              onKeyDown={(e) => {
                if (!isEnterKey(e)) return;
                e.preventDefault();
                submit();
              }}
              className="h-7 w-full rounded-md border border-input bg-background px-2 font-mono text-ui text-foreground outline-none placeholder:text-muted-foreground focus:border-focus"
            />
            <Header name>{"{name} asks each time; {{name}} saves a value"}</Header>
            {builtins.length > 0 && <Header>Filled in when pasting</Header>}
            {builtins.map((n) => (
              <button key={n} type="button" className={cn(MENU_ITEM_CLASS, "font-mono hover:bg-hover focus-visible:bg-hover")} onClick={() => insert(placeholderToken("field", n))}>
                {placeholderToken("field", n)}
              </button>
            ))}
            {library.length > 0 && <Header>Fields used in the library</Header>}
            {library.map((n) => (
              <button key={n} type="button" className={cn(MENU_ITEM_CLASS, "font-mono hover:bg-hover focus-visible:bg-hover")} onClick={() => insert(placeholderToken("field", n))}>
                {placeholderToken("field", n)}
              </button>
            ))}
          </Popover.Popup>
        </Popover.Positioner>
      </Popover.Portal>
    </Popover.Root>
  );
}
