// The template language of prompt texts: {field} fill-in fields, {{name}} saved
// parameters and the built-ins {clipboard}, {date} and {time}. Every expansion works on
// the token list, so each step sees placeholders exactly as `tokenize` reads them, and
// every inserted value goes in literally, in one pass: a value is never read again as
// a template (or as a replacement pattern).
import { dateFormat, timeFormat } from "./locale";
import { HWS_CLASS, ownHas, ownValue, trim, upperFirst } from "./text";
import type { ValueMap } from "./types";

export const RESERVED: readonly string[] = Object.freeze(["clipboard", "date", "time"]);

export type TemplateToken =
  | { type: "text"; value: string }
  | { type: "config" | "builtin" | "field" | "bad"; name: string; raw: string };

type PlaceholderToken = Exclude<TemplateToken, { type: "text" }>;

const VALID_NAME = /^[a-z_][a-z0-9_]*$/;
const DIGITS_ONLY = /^[0-9]+$/;
// At each position the double-brace form is tried before the single one, and the
// leftmost position where either matches wins: "{{a}" is "{" and the field {a}.
const PLACEHOLDER = /\{\{([A-Za-z0-9_]+)\}\}|\{([A-Za-z0-9_]+)\}/g;

export function isValidParam(name: string): boolean {
  return typeof name === "string" && VALID_NAME.test(name);
}

export function tokenize(text: string): TemplateToken[] {
  const src = text ?? "";
  const out: TemplateToken[] = [];
  const pushText = (value: string): void => {
    if (value === "") return;
    const last = out[out.length - 1];
    if (last && last.type === "text") out[out.length - 1] = { type: "text", value: last.value + value };
    else out.push({ type: "text", value });
  };
  let at = 0;
  for (const m of src.matchAll(PLACEHOLDER)) {
    pushText(src.slice(at, m.index));
    at = m.index + m[0].length;
    const double = m[1] !== undefined;
    const name = (double ? m[1] : m[2])!;
    if (DIGITS_ONLY.test(name)) {
      pushText(m[0]);
    } else if (!VALID_NAME.test(name)) {
      out.push({ type: "bad", name, raw: m[0] });
    } else if (double) {
      out.push({ type: "config", name, raw: m[0] });
    } else {
      out.push({ type: RESERVED.includes(name) ? "builtin" : "field", name, raw: m[0] });
    }
  }
  pushText(src.slice(at));
  return out;
}

// Rebuilds the text with each placeholder passed through `swap` (which returns its
// replacement, or undefined to keep it as written).
function rewrite(text: string, swap: (t: PlaceholderToken) => string | undefined): string {
  let out = "";
  for (const t of tokenize(text)) out += t.type === "text" ? t.value : (swap(t) ?? t.raw);
  return out;
}

function namesOf(text: string, type: TemplateToken["type"]): string[] {
  const seen = new Set<string>();
  for (const t of tokenize(text)) if (t.type === type && t.type !== "text") seen.add(t.name);
  return [...seen];
}

export function customFields(text: string): string[] {
  return namesOf(text, "field");
}

export function configNames(text: string): string[] {
  return namesOf(text, "config");
}

// The saved value of a name; an absent map, a missing entry or one that is not a
// string all read as "" (unset). Only the map's own entries count.
export function configValue(values: ValueMap | null | undefined, name: string): string {
  const v = ownValue(values, name);
  return typeof v === "string" ? v : "";
}

export function expandConfig(text: string, values?: ValueMap | null): string {
  return rewrite(text, (t) => {
    if (t.type !== "config") return undefined;
    const v = configValue(values, t.name);
    return v === "" ? undefined : v;
  });
}

// Every saved parameter still in the text becomes the single-brace placeholder of the
// same name: a fill-in field, or the built-in of that name ({{date}} becomes {date}).
export function downgradeUnsetConfig(text: string): string {
  return rewrite(text, (t) => (t.type === "config" ? `{${t.name}}` : undefined));
}

export interface TemplatePrompt {
  text?: string;
  configValues?: ValueMap | null;
}

export function requiredInputs(prompt: TemplatePrompt): string[] {
  return customFields(downgradeUnsetConfig(expandConfig(prompt?.text ?? "", prompt?.configValues)));
}

// Fields whose name is a key of the map take its value, an empty one included.
export function fillFields(text: string, values?: ValueMap | null): string {
  return rewrite(text, (t) => {
    if ((t.type !== "field" && t.type !== "builtin") || !ownHas(values, t.name)) return undefined;
    const v = ownValue(values, t.name);
    return typeof v === "string" ? v : v == null ? "" : String(v);
  });
}

export function nextEmptyField(
  fields?: readonly string[] | null,
  values?: ValueMap | null,
  current?: number | null,
): number {
  const list = fields ?? [];
  const from = current == null ? 0 : Math.max(0, Math.trunc(current) + 1);
  for (let i = from; i < list.length; i++) {
    const v = ownValue(values, list[i]!);
    if (typeof v !== "string" || trim(v) === "") return i;
  }
  return -1;
}

// The given instant, or the clock's when none (or no valid one) is given: formatting
// an invalid date would throw, and expanding a template never fails.
function instant(now: Date | number | undefined): Date {
  const at = now === undefined ? new Date() : new Date(now instanceof Date ? now.getTime() : now);
  return Number.isNaN(at.getTime()) ? new Date() : at;
}

// {date} and {time} read the clock once, so both come from the same instant.
export function expandBuiltins(text: string, now?: Date | number, locale?: string): string {
  const at = instant(now);
  const date = dateFormat(locale).format(at);
  const time = timeFormat(locale).format(at);
  return (text ?? "").split("{date}").join(date).split("{time}").join(time);
}

export function expandForCopy(
  text: string,
  values?: ValueMap | null,
  clipboard?: string | null,
  now?: Date | number,
  locale?: string,
): string {
  const expanded = expandBuiltins(downgradeUnsetConfig(expandConfig(text ?? "", values)), now, locale);
  return expanded.split("{clipboard}").join(clipboard ?? "");
}

export function removeParamToken(text: string, name: string): string {
  if (!isValidParam(name)) return text;
  // A valid name holds only [a-z0-9_], so it needs no escaping inside the pattern.
  const p = `(?:\\{\\{${name}\\}\\}|\\{${name}\\})`;
  const h = `[${HWS_CLASS}]`;
  return (
    (text ?? "")
      // 1. a line holding only the placeholder goes with its line feed
      .replace(new RegExp(`(?<![^\\n])${h}*${p}${h}*(?:\\n|$)`, "g"), () => "")
      // 2. a placeholder between blanks (or before a line end) takes the blanks before it
      .replace(new RegExp(`${h}+${p}(?=${h}|\\n|$)`, "g"), () => "")
      // 3. any other takes at most one blank after it
      .replace(new RegExp(`${p}${h}?`, "g"), () => "")
      // 4. what is left of emptied lines shrinks to one empty line
      .replace(/\n{3,}/g, () => "\n\n")
  );
}

const COPY_SUFFIX = /_[0-9]+$/;

function baseOfCopy(name: string): string {
  const base = name.replace(COPY_SUFFIX, "");
  return base === "" ? name : base;
}

function firstFreeCopy(name: string, used: ReadonlySet<string>): string {
  const base = baseOfCopy(name);
  for (let k = 2; ; k++) {
    const candidate = `${base}_${k}`;
    if (!used.has(candidate)) return candidate;
  }
}

// A numbered variant of the name (topic_2, topic_3, ...) that no placeholder of the
// text uses yet.
export function nextCopyName(name: string, text?: string | null): string {
  const used = new Set<string>();
  for (const t of tokenize(text ?? "")) if (t.type !== "text") used.add(t.name);
  return firstFreeCopy(name, used);
}

// The same choice against a list of names already in use, for callers that hold the
// names rather than the text.
export function nextCopyNameAmong(name: string, namesInUse: Iterable<string>): string {
  return firstFreeCopy(name, new Set(namesInUse));
}

const NUMBERED = /^(.+)_[0-9]+$/;

export function dropNumberedCopies(names: Iterable<string>): string[] {
  const distinct = [...new Set(names)];
  const present = new Set(distinct);
  return distinct.filter((n) => {
    const m = NUMBERED.exec(n);
    return !(m && present.has(m[1]!));
  });
}

export function fieldLabel(name?: string | null): string {
  return upperFirst(trim((name ?? "").replace(/_/g, " ")));
}

// The forms the pages use with a whole prompt at hand.
export function configValueOf(prompt: TemplatePrompt | null | undefined, name: string): string {
  return configValue(prompt?.configValues, name);
}

export function expandPromptForCopy(
  prompt: TemplatePrompt,
  clipboard?: string | null,
  now?: Date | number,
  locale?: string,
): string {
  return expandForCopy(prompt?.text ?? "", prompt?.configValues, clipboard, now, locale);
}
