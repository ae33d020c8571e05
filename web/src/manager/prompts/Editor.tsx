// The editor of the active prompt: title with the save indicator, the text with its
// Copy button, Auto enter, the note on braces that are not names, and the tags and
// placeholders editors. It is created anew for every prompt (keyed by id).
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { Check, Copy } from "lucide-react";
import { isEmptyDraft } from "../../core/query";
import { requiredInputs } from "../../core/template";
import { isBlank } from "../../core/text";
import type { Snippet } from "../../core/types";
import { Button } from "../../panel/widgets";
import { cn } from "../../panel/cn";
import { useManager } from "../store/context";
import { copyPrompt } from "./copyPrompt";
import { badNamesNote, insertAt, splitTags } from "./editModel";
import { PlaceholdersEditor } from "./PlaceholdersEditor";
import { TagsEditor } from "./TagsEditor";
import { useEditor, type SaveState } from "./useEditor";

// A title longer than this gets the whole title as its tooltip.
const TITLE_TIP_AFTER = 40;
// How long the Copy button shows its check mark.
export const COPIED_SHOWN_MS = 1_200;
const TEXT_MIN_LINES = 4;
const TEXT_MAX_LINES = 10;

const TEXT_PLACEHOLDER =
  "Prompt text…  Use {clipboard}, {date}, {time}, any {lowercase_word} as a fill-in field, or {{lowercase_word}} as a saved config parameter.";

function SaveIndicator({ state }: { state: SaveState }) {
  return (
    <span
      className={cn(
        "flex shrink-0 items-center gap-1 text-xs text-muted-foreground transition-opacity duration-500",
        state === "idle" && "opacity-0",
      )}
    >
      {state === "saving" && <span aria-hidden>Saving…</span>}
      {state === "saved" && (
        <>
          <Check aria-hidden className="size-3.5 text-success" />
          <span aria-hidden>Saved</span>
        </>
      )}
      <span role="status" className="sr-only">
        {state === "saved" ? "Saved" : ""}
      </span>
    </span>
  );
}

// The text area grows with its text between 4 and 10 lines, then scrolls.
function useGrowingTextArea(ref: React.RefObject<HTMLTextAreaElement | null>, text: string) {
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const style = getComputedStyle(el);
    const line = Number.parseFloat(style.lineHeight) || 20;
    const padding = (Number.parseFloat(style.paddingTop) || 0) + (Number.parseFloat(style.paddingBottom) || 0);
    const border = el.offsetHeight - el.clientHeight;
    el.style.height = "auto";
    const content = Math.min(Math.max(el.scrollHeight - padding, line * TEXT_MIN_LINES), line * TEXT_MAX_LINES);
    el.style.height = `${Math.ceil(content + padding + border)}px`;
  }, [ref, text]);
}

export function Editor({ prompt }: { prompt: Snippet }) {
  const { persist } = useManager();
  const { fields, change, saveState } = useEditor(prompt);
  const [copied, setCopied] = useState(false);
  const titleRef = useRef<HTMLInputElement>(null);
  const textRef = useRef<HTMLTextAreaElement>(null);
  // The text area's selection as last seen; null until the user has been in it.
  const selection = useRef<{ start: number; end: number } | null>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useGrowingTextArea(textRef, fields.text);

  useEffect(() => {
    if (isEmptyDraft(prompt)) {
      titleRef.current?.focus();
      titleRef.current?.select();
    }
    return () => {
      if (copiedTimer.current !== null) clearTimeout(copiedTimer.current);
    };
    // Only when the editor opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const asks = requiredInputs({ text: fields.text, configValues: fields.configValues }).length > 0;
  const note = badNamesNote(fields.text);

  const onCopy = async () => {
    const ok = await copyPrompt({ title: fields.title, text: fields.text, configValues: fields.configValues });
    if (!ok) return;
    setCopied(true);
    if (copiedTimer.current !== null) clearTimeout(copiedTimer.current);
    copiedTimer.current = setTimeout(() => setCopied(false), COPIED_SHOWN_MS);
  };

  const rememberSelection = () => {
    const el = textRef.current;
    if (el) selection.current = { start: el.selectionStart, end: el.selectionEnd };
  };

  const insertToken = (token: string) => {
    const next = insertAt(fields.text, token, selection.current);
    change({ text: next.text });
    selection.current = { start: next.caret, end: next.caret };
    requestAnimationFrame(() => {
      const el = textRef.current;
      if (!el) return;
      el.focus();
      el.setSelectionRange(next.caret, next.caret);
    });
  };

  const autoEnter = prompt.autoEnter === true;
  const setAutoEnter = (on: boolean) => {
    void persist((list) =>
      list.map((s) => {
        if (s.id !== prompt.id) return s;
        const { autoEnter: _dropped, ...rest } = s;
        return on ? { ...rest, autoEnter: true } : rest;
      }),
    ).catch(() => {});
  };

  return (
    <div className="mx-auto flex w-full max-w-3xl flex-col gap-4 p-5">
      <div className="flex items-center gap-3">
        <input
          ref={titleRef}
          value={fields.title}
          placeholder="Title"
          aria-label="Title"
          dir="auto"
          title={fields.title.length > TITLE_TIP_AFTER ? fields.title : undefined}
          onChange={(e) => change({ title: e.target.value })}
          className="min-w-0 flex-1 rounded-md bg-transparent px-1 py-1 text-lg font-semibold text-heading-strong outline-none placeholder:text-muted-foreground focus-ring"
        />
        <SaveIndicator state={saveState} />
      </div>

      <section className="flex flex-col gap-2">
        <div className="flex items-center justify-between">
          <h2 className="section-label">Prompt</h2>
          <Button
            variant="ghost"
            size="sm"
            aria-label="Copy prompt"
            title={asks ? "Copy, with the clipboard filled in (fill-in fields stay as typed)" : "Copy, with the clipboard filled in"}
            disabled={isBlank(fields.text)}
            onClick={() => void onCopy()}
          >
            {copied ? <Check aria-hidden className="text-success" /> : <Copy aria-hidden />}
            {copied ? "Copied" : "Copy"}
          </Button>
        </div>
        <textarea
          ref={textRef}
          value={fields.text}
          aria-label="Prompt text"
          placeholder={TEXT_PLACEHOLDER}
          spellCheck={false}
          dir="auto"
          rows={TEXT_MIN_LINES}
          onChange={(e) => {
            change({ text: e.target.value });
            rememberSelection();
          }}
          onSelect={rememberSelection}
          onBlur={rememberSelection}
          className="w-full resize-none rounded-md border border-input bg-background px-3 py-2 font-mono text-ui leading-5 text-foreground outline-none placeholder:text-muted-foreground focus:border-focus"
        />
        <label
          className={cn("flex w-fit cursor-pointer items-center gap-2 text-ui", autoEnter ? "text-warn" : "text-muted-foreground")}
          title="The popup presses Enter after pasting this prompt, so it is sent at once. For quick replies; never for commands you want to read first"
        >
          <button
            type="button"
            role="switch"
            aria-checked={autoEnter}
            aria-label="Auto enter"
            onClick={() => setAutoEnter(!autoEnter)}
            className={cn(
              "relative inline-flex h-4 w-7 shrink-0 cursor-pointer items-center rounded-full transition-colors focus-ring",
              autoEnter ? "bg-warn" : "bg-muted-foreground/40",
            )}
          >
            <span
              aria-hidden
              className={cn(
                "inline-block size-3 rounded-full bg-white shadow transition-transform",
                autoEnter ? "translate-x-3.5" : "translate-x-0.5",
              )}
            />
          </button>
          <span className="font-medium">Auto enter</span>
          <span>· presses Enter after the popup pastes it</span>
        </label>
        {note && <p className="text-xs text-warn">{note}</p>}
      </section>

      <TagsEditor
        tags={splitTags(fields.tagsText)}
        onTags={(tags) => change({ tagsText: tags.join(", ") })}
      />
      <PlaceholdersEditor
        text={fields.text}
        configValues={fields.configValues}
        onText={(text) => change({ text })}
        onValue={(name, value) => change({ configValues: { ...fields.configValues, [name]: value } })}
        onInsert={insertToken}
      />
    </div>
  );
}
