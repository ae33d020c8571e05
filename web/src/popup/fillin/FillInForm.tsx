// The fill-in form: one line per field, a live preview of what will be pasted, and
// the button that sends it. Enter moves to the next empty field, then sends.
import { useEffect, useRef, type KeyboardEvent } from "react";
import { fieldLabel } from "../../core/template";
import { Button, PREVIEW_BLOCK_CLASS, TemplatePreview, isEnterKey } from "../../panel/widgets";
import { emptyCount, fillButtonLabel, type FillForm } from "./fill";

export const CONFIG_FIELD_NOTE =
  "A config parameter: set it once in the manager's editor, under Placeholders, and it stops asking";
const MAX_LINES = 3;

export interface FillInFormProps {
  form: FillForm;
  values: Readonly<Record<string, string>>;
  focused: number;
  clipboard: string;
  onValue(field: string, value: string): void;
  onFocusField(index: number): void;
  // Enter in a field: the form moves on or sends.
  onEnter(index: number): void;
  onSend(copy: boolean): void;
}

function grow(el: HTMLTextAreaElement): void {
  const cs = getComputedStyle(el);
  const line = Number.parseFloat(cs.lineHeight) || 20;
  const pad = Number.parseFloat(cs.paddingTop) + Number.parseFloat(cs.paddingBottom);
  const border = Number.parseFloat(cs.borderTopWidth) + Number.parseFloat(cs.borderBottomWidth);
  el.style.height = "auto";
  el.style.height = `${Math.min(el.scrollHeight, line * MAX_LINES + pad) + border}px`;
}

export function FillInForm({ form, values, focused, clipboard, onValue, onFocusField, onEnter, onSend }: FillInFormProps) {
  const refs = useRef<(HTMLTextAreaElement | null)[]>([]);
  useEffect(() => {
    const el = refs.current[focused];
    if (el && document.activeElement !== el) {
      el.focus();
      el.scrollIntoView({ block: "nearest" });
    }
  }, [focused, form]);
  const empty = emptyCount(form, values);
  const onKeyDown = (i: number) => (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (!isEnterKey(e) || e.shiftKey) return;
    e.preventDefault();
    e.stopPropagation();
    if (e.ctrlKey) onSend(true);
    else onEnter(i);
  };
  return (
    <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto px-3 py-2" role="form" aria-label={`Fill in ${form.title}`}>
      <h2 className="truncate section-title">
        <bdi>{form.title}</bdi>
      </h2>
      {form.fields.map((field, i) => (
        <label key={field} className="flex flex-col gap-1">
          <span className="name-label">{fieldLabel(field)}</span>
          <textarea
            ref={(el) => {
              refs.current[i] = el;
            }}
            rows={1}
            dir="auto"
            spellCheck={false}
            placeholder="Empty — pastes nothing"
            className="resize-none rounded-md border border-input bg-background px-2 py-1 text-ui text-foreground outline-none placeholder:text-muted-foreground focus:border-focus"
            value={values[field] ?? ""}
            onChange={(e) => {
              grow(e.currentTarget);
              onValue(field, e.target.value);
            }}
            onFocus={() => onFocusField(i)}
            onKeyDown={onKeyDown(i)}
          />
          {form.configFields.has(field) && <span className="text-micro text-muted-foreground">{CONFIG_FIELD_NOTE}</span>}
        </label>
      ))}
      <h3 className="mt-1 section-label">{form.paste ? "Will paste" : "Will copy"}</h3>
      <div className={PREVIEW_BLOCK_CLASS} dir="auto" data-will-paste="">
        <TemplatePreview text={form.base} clipboard={clipboard} configValues={form.configValues} fieldValues={values} />
      </div>
      <div className="flex justify-end">
        <Button
          variant={empty > 0 ? "outline" : "default"}
          size="sm"
          onClick={(e) => onSend(e.ctrlKey || !form.paste)}
          onKeyDown={(e) => {
            if (isEnterKey(e) && e.ctrlKey) {
              e.preventDefault();
              e.stopPropagation();
              onSend(true);
            }
          }}
        >
          {fillButtonLabel(form, empty)}
        </Button>
      </div>
    </div>
  );
}
