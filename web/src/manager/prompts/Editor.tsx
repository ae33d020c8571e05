// The editor of the active prompt: title with the save indicator, the text with its
// Copy button, Auto enter, the note on braces that are not names, and the tags and
// placeholders editors. It is created anew for every prompt (keyed by id).
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { Check, Copy, LoaderCircle, TriangleAlert } from "lucide-react";
import { isEmptyDraft } from "../../core/query";
import { removeParamToken, requiredInputs } from "../../core/template";
import { isBlank } from "../../core/text";
import type { Snippet } from "../../core/types";
import { Button } from "../../panel/widgets";
import { cn } from "../../panel/cn";
import { useManager } from "../store/context";
import { copyPrompt } from "./copyPrompt";
import { badNamesNote, insertAt, splitTags } from "./editModel";
import { PlaceholdersEditor } from "./PlaceholdersEditor";
import { TagsEditor } from "./TagsEditor";
import { SAVE_DELAY_MS, useEditor, type SaveState } from "./useEditor";

// A title longer than this gets the whole title as its tooltip.
const TITLE_TIP_AFTER = 40;
// How long the Copy button shows its check mark.
export const COPIED_SHOWN_MS = 1_200;
const TEXT_MIN_LINES = 4;
const TEXT_MAX_LINES = 10;

const TEXT_PLACEHOLDER =
  "Prompt text…  Use {clipboard}, {date}, {time}, any {lowercase_word} as a fill-in field, or {{lowercase_word}} as a saved config parameter.";

// Fixed in width and without a fade: a change of words or an opacity transition here
// would lay out the title beside it, or repaint the window for each step of the fade,
// while the user types.
// An edit whose save failed says so until it is saved, with the reason as tooltip.
// Where the title's line is narrow (the smallest window at a larger UI scale) it shows
// its mark alone, so that the width kept for its words does not cut the title short.
const SAVE_WORDS_CLASS = "hidden @min-[18rem]/title:inline";
function SaveIndicator({ state, reason }: { state: SaveState; reason: string | null }) {
  return (
    <span
      className="flex w-5 shrink-0 items-center justify-end gap-1 text-xs text-muted-foreground @min-[18rem]/title:w-20"
      title={state === "unsaved" ? `${UNSAVED_TIP}${reason ? `: ${reason}` : ""}` : state === "saving" ? "Saving…" : undefined}
    >
      {state === "saving" && (
        <>
          <LoaderCircle aria-hidden className="size-3.5 @min-[18rem]/title:hidden" />
          <span aria-hidden className={SAVE_WORDS_CLASS}>
            Saving…
          </span>
        </>
      )}
      {state === "saved" && (
        <>
          <Check aria-hidden className="size-3.5 text-success" />
          <span aria-hidden className={SAVE_WORDS_CLASS}>
            Saved
          </span>
        </>
      )}
      {state === "unsaved" && (
        <>
          <TriangleAlert aria-hidden className="size-3.5 text-warn" />
          <span aria-hidden className={cn("text-warn", SAVE_WORDS_CLASS)}>
            Not saved
          </span>
        </>
      )}
      <span role="status" className="sr-only">
        {state === "saved" ? "Saved" : state === "unsaved" ? "Not saved" : ""}
      </span>
    </span>
  );
}

const UNSAVED_TIP = "Not saved yet: it is tried again every few seconds, at your next change, when you leave this prompt and before Vellumo quits";

// Beyond this many characters the facts worked out from the whole text (blank or not,
// its placeholders, names that are not names) follow the typing only after the pause
// before the save: each is a pass over the text, which at a megabyte costs more per
// key than the engine's own editing.
export const LONG_TEXT = 20_000;

/**
 * `value` as it was at the last pause in the typing while `lagging`, else `value`
 * itself. A lag starts from the value of that moment, never from one of an earlier lag.
 */
function useValueAtPause<T>(value: T, lagging: boolean): T {
  const [held, setHeld] = useState({ lagging, value });
  // Adjusted while rendering, so no render shows the value an earlier lag ended on.
  if (held.lagging !== lagging) setHeld({ lagging, value });
  useEffect(() => {
    if (!lagging) return;
    const timer = setTimeout(() => setHeld({ lagging: true, value }), SAVE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [value, lagging]);
  if (!lagging) return value;
  return held.lagging ? held.value : value;
}

/** The text the derived facts are worked out from: the text, or for a long one the text as it was at the last pause. */
export function useSettledText(text: string): string {
  return useValueAtPause(text, text.length > LONG_TEXT);
}

// Whether the text holds at least `lines` line breaks; stops looking at the last one.
function hasLineBreaks(text: string, lines: number): boolean {
  let at = -1;
  for (let n = 0; n < lines; n++) {
    at = text.indexOf("\n", at + 1);
    if (at < 0) return false;
  }
  return true;
}

// The text area grows with its text between 4 and 10 lines, then scrolls. Its value is
// set here, not by React: a controlled text area has its whole text compared and
// written again (as its default value) at every key, which a long prompt pays per key.
// Measuring takes a layout of its own, so it is done only when the height can change:
// a text that grew can only grow the area, which its scroll height shows without
// resetting it; a text that shrank is measured afresh unless it still holds more
// line breaks than the area has lines.
function useTextArea(
  ref: React.RefObject<HTMLTextAreaElement | null>,
  text: string,
  typed: React.RefObject<string | null>,
) {
  const last = useRef<{ length: number; full: boolean } | null>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    if (text !== typed.current) {
      el.value = text;
      typed.current = text;
    }
    const before = last.current;
    if (before && before.full && (text.length >= before.length || hasLineBreaks(text, TEXT_MAX_LINES))) {
      last.current = { length: text.length, full: true };
      return;
    }
    const style = getComputedStyle(el);
    const line = Number.parseFloat(style.lineHeight) || 20;
    const padding = (Number.parseFloat(style.paddingTop) || 0) + (Number.parseFloat(style.paddingBottom) || 0);
    const border = el.offsetHeight - el.clientHeight;
    const max = line * TEXT_MAX_LINES;
    let content: number;
    if (before && text.length >= before.length) {
      if (el.scrollHeight <= el.clientHeight) {
        last.current = { length: text.length, full: false };
        return;
      }
      content = Math.min(el.scrollHeight - padding, max);
    } else {
      el.style.height = "auto";
      content = Math.min(Math.max(el.scrollHeight - padding, line * TEXT_MIN_LINES), max);
    }
    el.style.height = `${Math.ceil(content + padding + border)}px`;
    last.current = { length: text.length, full: content >= max };
  }, [ref, text, typed]);
}

const MemoTags = memo(TagsEditor);
const MemoPlaceholders = memo(PlaceholdersEditor);

export function Editor({ prompt }: { prompt: Snippet }) {
  const { persist } = useManager();
  const { fields, change, saveState, unsavedReason, fieldsRef } = useEditor(prompt);
  const [copied, setCopied] = useState(false);
  const titleRef = useRef<HTMLInputElement>(null);
  const textRef = useRef<HTMLTextAreaElement>(null);
  // The text area's selection as last seen; null until the user has been in it.
  const selection = useRef<{ start: number; end: number } | null>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // The text as the text area last had it (typed there, or set by useTextArea).
  const typed = useRef<string | null>(null);
  useTextArea(textRef, fields.text, typed);
  const settled = useSettledText(fields.text);
  // The title's tooltip follows at the pause: the pointer often rests on the field
  // after the click into it, and WebKitGTK lays out and redraws a shown tooltip for
  // every change of its text, which cost more than the key itself.
  const tipTitle = useValueAtPause(fields.title, true);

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

  const asks = useMemo(
    () => requiredInputs({ text: settled, configValues: fields.configValues }).length > 0,
    [settled, fields.configValues],
  );
  const note = useMemo(() => badNamesNote(settled), [settled]);
  const blank = useMemo(() => isBlank(settled), [settled]);
  const tags = useMemo(() => splitTags(fields.tagsText), [fields.tagsText]);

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

  const insertToken = useCallback(
    (token: string) => {
      const next = insertAt(fieldsRef.current.text, token, selection.current);
      change({ text: next.text });
      selection.current = { start: next.caret, end: next.caret };
      requestAnimationFrame(() => {
        const el = textRef.current;
        if (!el) return;
        el.focus();
        el.setSelectionRange(next.caret, next.caret);
      });
    },
    [change, fieldsRef],
  );
  const currentText = useCallback(() => fieldsRef.current.text, [fieldsRef]);
  const onTags = useCallback((list: string[]) => change({ tagsText: list.join(", ") }), [change]);
  const onRemove = useCallback(
    (name: string) => change({ text: removeParamToken(fieldsRef.current.text, name) }),
    [change, fieldsRef],
  );
  const onValue = useCallback(
    (name: string, value: string) => change({ configValues: { ...fieldsRef.current.configValues, [name]: value } }),
    [change, fieldsRef],
  );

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
    <div data-prompt-editor className="mx-auto flex w-full max-w-3xl flex-col gap-4 p-5">
      <div className="@container/title flex items-center gap-3">
        {/* Of a fixed height and contained: a key typed here lays out the field alone,
            not the column and the window around it. */}
        <input
          ref={titleRef}
          value={fields.title}
          placeholder="Title"
          aria-label="Title"
          dir="auto"
          title={tipTitle.length > TITLE_TIP_AFTER ? tipTitle : undefined}
          onChange={(e) => change({ title: e.target.value })}
          className="h-9 min-w-0 flex-1 rounded-md [contain:size_layout_style] bg-transparent px-1 py-1 text-lg font-semibold text-heading-strong outline-none placeholder:text-muted-foreground focus-ring"
        />
        <SaveIndicator state={saveState} reason={unsavedReason} />
      </div>

      <section className="flex flex-col gap-2">
        <div className="flex items-center justify-between">
          <h2 className="section-label">Prompt</h2>
          <Button
            variant="ghost"
            size="sm"
            aria-label="Copy prompt"
            title={asks ? "Copy, with the clipboard filled in (fill-in fields stay as typed)" : "Copy, with the clipboard filled in"}
            disabled={blank}
            onClick={() => void onCopy()}
          >
            {copied ? <Check aria-hidden className="text-success" /> : <Copy aria-hidden />}
            {copied ? "Copied" : "Copy"}
          </Button>
        </div>
        {/* The selection is read when the focus leaves (the insert menu and the chips'
            buttons take it): React would otherwise read it from a long text at every key.
            Contained, as the title is; its height is always set by useTextArea. */}
        <textarea
          ref={textRef}
          aria-label="Prompt text"
          placeholder={TEXT_PLACEHOLDER}
          spellCheck={false}
          dir="auto"
          rows={TEXT_MIN_LINES}
          onChange={(e) => {
            typed.current = e.target.value;
            change({ text: typed.current });
          }}
          onBlur={rememberSelection}
          className="w-full resize-none rounded-md [contain:size_layout_style] border border-input bg-background px-3 py-2 font-mono text-ui leading-5 text-foreground outline-none placeholder:text-muted-foreground focus:border-focus"
        />
        {/* The name and its explanation share a line where it holds both; in a narrow
            window the explanation goes under the name whole, its own lines under its start,
            rather than breaking off its last words onto a line of their own. */}
        <label
          className={cn("flex w-fit cursor-pointer items-start gap-2 text-ui", autoEnter ? "text-warn" : "text-muted-foreground")}
          title="The popup presses Enter after pasting this prompt, so it is sent at once. For quick replies; never for commands you want to read first"
        >
          <button
            type="button"
            role="switch"
            aria-checked={autoEnter}
            aria-label="Auto enter"
            onClick={() => setAutoEnter(!autoEnter)}
            className={cn(
              "relative mt-0.5 inline-flex h-4 w-7 shrink-0 cursor-pointer items-center rounded-full transition-colors focus-ring",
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
          <span className="flex min-w-0 flex-wrap gap-x-1">
            <span className="font-medium">Auto enter</span>{" "}
            <span>· presses Enter after the popup pastes it</span>
          </span>
        </label>
        {note && <p className="text-xs text-warn">{note}</p>}
      </section>

      <MemoTags tags={tags} onTags={onTags} />
      <MemoPlaceholders
        text={settled}
        pending={settled !== fields.text}
        currentText={currentText}
        configValues={fields.configValues}
        onRemove={onRemove}
        onValue={onValue}
        onInsert={insertToken}
      />
    </div>
  );
}
