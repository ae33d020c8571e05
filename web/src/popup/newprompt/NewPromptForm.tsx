// Saving the clipboard as a new prompt: a title, a pack, a group, and the clipboard
// as the body.
import { useEffect, useRef, type KeyboardEvent } from "react";
import { EMPTY_CLIPBOARD } from "../../core/clipboard";
import { cutUnits } from "../../core/text";
import type { PackMeta } from "../../core/types";
import { Button, PREVIEW_BLOCK_CLASS, Select, inputVariants, isEnterKey } from "../../panel/widgets";
import { cn } from "../../panel/cn";

export interface NewPromptDraft {
  id: string;
  title: string;
  pack: string;
  group: string;
  proposed: string;
  // The discard warning was given for the current title.
  warned: boolean;
}

export interface NewPromptFormProps {
  draft: NewPromptDraft;
  packNames: readonly string[];
  packs: readonly PackMeta[];
  groups: readonly string[];
  clipboard: string;
  clipboardEmpty: boolean;
  onChange(next: Partial<NewPromptDraft>): void;
  onSave(): void;
}

export function NewPromptForm(p: NewPromptFormProps) {
  const title = useRef<HTMLInputElement | null>(null);
  useEffect(() => {
    title.current?.focus();
  }, [p.draft.id]);
  const locked = new Set(p.packs.filter((m) => m.locked).map((m) => m.name));
  const onKeyDown = (e: KeyboardEvent<HTMLFormElement>) => {
    if (!isEnterKey(e) || (e.target as Element).closest("button")) return;
    e.preventDefault();
    e.stopPropagation();
    p.onSave();
  };
  return (
    <form
      aria-label="New prompt from clipboard"
      className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto px-3 py-2"
      onKeyDown={onKeyDown}
      onSubmit={(e) => {
        e.preventDefault();
        p.onSave();
      }}
    >
      <h2 className="section-title">New prompt from clipboard</h2>
      <label className="flex flex-col gap-1">
        <span className="name-label">Title</span>
        <input
          ref={title}
          dir="auto"
          spellCheck={false}
          autoComplete="off"
          className={cn(inputVariants({ size: "sm" }))}
          value={p.draft.title}
          onFocus={(e) => e.currentTarget.select()}
          onChange={(e) => p.onChange({ title: e.target.value })}
        />
      </label>
      <div className="flex gap-2">
        <label className="flex min-w-0 flex-1 flex-col gap-1">
          <span className="name-label">Pack</span>
          <Select size="sm" value={p.draft.pack} onChange={(e) => p.onChange({ pack: e.target.value, group: "" })}>
            {p.packNames.map((name) => (
              <option key={name} value={name} disabled={locked.has(name)}>
                {locked.has(name) ? `🔒 ${name}` : name}
              </option>
            ))}
          </Select>
        </label>
        {p.groups.length > 0 && (
          <label className="flex min-w-0 flex-1 flex-col gap-1">
            <span className="name-label">Group</span>
            <Select size="sm" value={p.draft.group} onChange={(e) => p.onChange({ group: e.target.value })}>
              <option value="">No group</option>
              {p.groups.map((g) => (
                <option key={g} value={g}>
                  {g}
                </option>
              ))}
            </Select>
          </label>
        )}
      </div>
      <h3 className="section-label">Prompt body — current clipboard</h3>
      {p.clipboardEmpty ? (
        <>
          <div className={PREVIEW_BLOCK_CLASS}>{EMPTY_CLIPBOARD}</div>
          <p className="text-micro text-destructive">Copy something first — the clipboard is the prompt body</p>
        </>
      ) : (
        <div className={cn(PREVIEW_BLOCK_CLASS, "max-h-40 overflow-y-auto font-mono text-xs")} dir="auto" data-body="">
          {p.clipboard.length > BODY_DRAW_LIMIT ? `${cutUnits(p.clipboard, BODY_DRAW_LIMIT)}…` : p.clipboard}
        </div>
      )}
      <div className="flex justify-end">
        <Button type="submit" size="sm" disabled={p.clipboardEmpty}>
          Save prompt
        </Button>
      </div>
    </form>
  );
}

// The body box draws this much of a long clipboard; the prompt gets all of it.
const BODY_DRAW_LIMIT = 20_000;
