// What the prompt editor works out from its fields: the edit it saves, the tags it
// shows, the placeholders the text uses and the names the insert menu offers. Pure
// functions, so the editor's hook only holds state and talks to the native side.
import { DEFAULT_PACK_NAME } from "../../core/packNames";
import { normalizeTag } from "../../core/tags";
import { configNames, dropNumberedCopies, RESERVED, tokenize } from "../../core/template";
import { trim } from "../../core/text";
import type { Snippet } from "../../core/types";
import type { SnippetEdit } from "../store/library";

export const UNTITLED = "(untitled)";

export interface EditorFields {
  title: string;
  tagsText: string;
  text: string;
  configValues: Readonly<Record<string, string>>;
}

/** The tags of a comma-separated text: each normalised, empty ones dropped. */
export function splitTags(tagsText: string): string[] {
  return tagsText
    .split(",")
    .map(normalizeTag)
    .filter((t) => t !== "");
}

export function joinTags(tags: readonly string[]): string {
  return tags.join(", ");
}

/**
 * The edit saved for the editor's fields. Pack and group are the stored prompt's at
 * this moment, so a move made while the editor was open is kept; a value is kept only
 * while its parameter is still in the text and the value is not empty.
 */
export function buildEdit(fields: EditorFields, stored: Pick<Snippet, "pack" | "group">): SnippetEdit {
  const title = trim(fields.title);
  const configValues: Record<string, string> = {};
  for (const name of configNames(fields.text)) {
    const value = Object.hasOwn(fields.configValues, name) ? fields.configValues[name] : undefined;
    if (typeof value === "string" && value !== "") configValues[name] = value;
  }
  return {
    title: title === "" ? UNTITLED : title,
    text: fields.text,
    tags: splitTags(fields.tagsText),
    pack: stored.pack || DEFAULT_PACK_NAME,
    group: stored.group ?? "",
    configValues,
  };
}

/**
 * What the tags field holds after the stored prompt's tags changed: the stored tags,
 * unless the field was edited since the last save or already says the same.
 */
export function followStoredTags(tagsText: string, edited: boolean, stored: readonly string[]): string {
  if (edited) return tagsText;
  const mine = splitTags(tagsText);
  const same = mine.length === stored.length && mine.every((t, i) => t === stored[i]);
  return same ? tagsText : joinTags(stored);
}

export interface TagAddition {
  tags: string[];
  added: string[];
  // A typed part read differently once normalised: the user is told what was added.
  reshaped: boolean;
}

/** Adds each comma-separated part of `typed` that is new once normalised. */
export function addTags(current: readonly string[], typed: string): TagAddition {
  const tags = [...current];
  const added: string[] = [];
  let reshaped = false;
  for (const part of typed.split(",")) {
    const tag = normalizeTag(part);
    if (tag !== trim(part)) reshaped = true;
    if (tag === "" || tags.includes(tag)) continue;
    tags.push(tag);
    added.push(tag);
  }
  return { tags, added, reshaped: reshaped && added.length > 0 };
}

export type PlaceholderKind = "builtin" | "field" | "config";

export interface PlaceholderUse {
  kind: PlaceholderKind;
  name: string;
}

/** The placeholders a text uses, each once, in order of first appearance. */
export function placeholderUses(text: string): PlaceholderUse[] {
  const seen = new Set<string>();
  const out: PlaceholderUse[] = [];
  for (const t of tokenize(text)) {
    if (t.type === "text" || t.type === "bad") continue;
    const key = `${t.type}:${t.name}`;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push({ kind: t.type, name: t.name });
  }
  return out;
}

/** Every name the text uses in braces of either kind. */
export function namesInText(text: string): Set<string> {
  const names = new Set<string>();
  for (const t of tokenize(text)) if (t.type !== "text") names.add(t.name);
  return names;
}

/** The note about braces that hold no valid name, or null when there are none. */
export function badNamesNote(text: string): string | null {
  const bad = [...new Set(tokenize(text).flatMap((t) => (t.type === "bad" ? [t.name] : [])))];
  if (bad.length === 0) return null;
  const names = bad.map((n) => `{${n}}`).join(", ");
  const verb = bad.length === 1 ? "is" : "are";
  return `${names} ${verb} plain text: a field name is lowercase letters, digits and _, not starting with a digit`;
}

export function placeholderToken(kind: PlaceholderKind, name: string): string {
  return kind === "config" ? `{{${name}}}` : `{${name}}`;
}

// How many names the insert menu suggests from the rest of the library.
const SUGGESTED_NAMES = 6;

/** The built-in placeholders the text does not use yet. */
export function missingBuiltins(text: string): string[] {
  const used = namesInText(text);
  return RESERVED.filter((n) => !used.has(n));
}

/**
 * Field and parameter names used across the library and not yet in the text: the
 * names used by most prompts first, then alphabetical, numbered copies left out when
 * their base name is listed.
 */
export function suggestedNames(library: readonly Pick<Snippet, "text">[], text: string): string[] {
  const counts = new Map<string, number>();
  for (const p of library) {
    const names = new Set<string>();
    for (const t of tokenize(p.text ?? "")) if (t.type === "field" || t.type === "config") names.add(t.name);
    for (const n of names) counts.set(n, (counts.get(n) ?? 0) + 1);
  }
  const used = namesInText(text);
  const ranked = [...counts]
    .filter(([n]) => !used.has(n))
    .sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0))
    .map(([n]) => n);
  return dropNumberedCopies(ranked).slice(0, SUGGESTED_NAMES);
}

export type TypedName =
  | { ok: true; kind: "field" | "config"; name: string; reshaped: boolean }
  | { ok: false; error: string | null };

export const NAME_RULE = "A name is lowercase letters, digits and _, not starting with a digit";

/**
 * Reads the insert menu's input: double braces ask for a saved parameter, anything
 * else a fill-in field; the name is made valid. An empty input is no error.
 */
export function readTypedName(typed: string): TypedName {
  const t = trim(typed);
  if (t === "") return { ok: false, error: null };
  const kind = t.startsWith("{{") && t.endsWith("}}") && t.length >= 4 ? "config" : "field";
  const bare = trim(t.replace(/^\{+/, "").replace(/\}+$/, ""));
  const name = bare
    .toLowerCase()
    .replace(/[^a-z0-9_]+/g, "_")
    .replace(/^[_0-9]+/, "")
    .replace(/_+$/, "");
  if (name === "") return { ok: false, error: NAME_RULE };
  return { ok: true, kind, name, reshaped: name !== bare };
}

/** The text with `token` in place of the selection (appended when there is none). */
export function insertAt(
  text: string,
  token: string,
  selection: { start: number; end: number } | null,
): { text: string; caret: number } {
  if (!selection) return { text: text + token, caret: text.length + token.length };
  const start = Math.max(0, Math.min(selection.start, text.length));
  const end = Math.max(start, Math.min(selection.end, text.length));
  return { text: text.slice(0, start) + token + text.slice(end), caret: start + token.length };
}
