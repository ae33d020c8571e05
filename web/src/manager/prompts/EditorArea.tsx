// The right side in the prompt view: the editor of the active prompt, or, when no
// prompt is shown, the empty state that says why and offers the next step.
import type { ReactNode } from "react";
import { FileText, Library, ListChecks, TriangleAlert } from "lucide-react";
import { fmtHotkey } from "../../core/hotkey";
import { Button } from "../../panel/widgets";
import { useManager } from "../store/context";
import { Editor } from "./Editor";
import { useLibraryActions } from "../actions/useLibraryActions";

interface EmptyStateProps {
  icon: ReactNode;
  title: string;
  hint?: string | undefined;
  children?: ReactNode;
}

export function EmptyState({ icon, title, hint, children }: EmptyStateProps) {
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-3 p-8 text-center">
      <div className="text-muted-foreground [&_svg]:size-8" aria-hidden>
        {icon}
      </div>
      <h2 className="section-title text-base">{title}</h2>
      {hint && <p className="max-w-md text-ui text-muted-foreground">{hint}</p>}
      {children && <div className="flex flex-wrap justify-center gap-2">{children}</div>}
    </div>
  );
}

// Where a button opens a menu: its left edge, and 4 pixels below it.
export function belowButton(el: HTMLElement): [number, number] {
  const r = el.getBoundingClientRect();
  return [r.left, r.bottom + 4];
}

export function EditorArea() {
  const ctx = useManager();
  const menus = useLibraryActions("editor");
  const active = ctx.activeId ? ctx.snippets.find((s) => s.id === ctx.activeId) : undefined;

  if (ctx.selection.size > 1) {
    return (
      <EmptyState
        icon={<ListChecks />}
        title={`${ctx.selection.size} prompts selected`}
        hint="Right-click (or press the Menu key) for actions on all of them · click a row to edit one"
      />
    );
  }
  if (active) {
    return (
      <div className="min-h-0 flex-1 overflow-y-auto">
        <Editor prompt={active} />
      </div>
    );
  }
  if (ctx.libraryState === "loading") return null;
  if (ctx.libraryState === "failed") {
    return (
      <EmptyState
        icon={<TriangleAlert />}
        title="The library didn't load"
        hint="Your prompts are still in their file; nothing on disk was changed. The message at the bottom right says what went wrong, and Settings → Backup and import → Open folder shows the files."
      >
        <Button onClick={() => ctx.showSettings(true)}>Open settings</Button>
      </EmptyState>
    );
  }
  if (ctx.snippets.length > 0) {
    return (
      <EmptyState
        icon={<FileText />}
        title="Select a prompt to edit it"
        hint={
          ctx.hotkey
            ? `Or press ${fmtHotkey(ctx.hotkey)} in any app to paste one`
            : "Or use the popup hotkey in any app to paste one"
        }
      >
        <Button onClick={() => void ctx.newPrompt()}>New prompt</Button>
        <Button variant="outline" onClick={() => ctx.openGenerate()}>
          Generate pack with AI…
        </Button>
      </EmptyState>
    );
  }
  return (
    <EmptyState
      icon={<Library />}
      title="No prompts yet"
      hint="A pack holds your prompts: make one and write prompts in it, or let an AI draft a pack for a topic — every prompt is reviewed before it is added"
    >
      <Button aria-haspopup="menu" onClick={(e) => menus.openNewMenu(...belowButton(e.currentTarget))}>
        New
      </Button>
      <Button variant="outline" onClick={() => ctx.openGenerate()}>
        Generate pack with AI…
      </Button>
      {menus.element}
    </EmptyState>
  );
}
