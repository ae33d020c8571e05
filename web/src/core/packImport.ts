// Pack JSON in and out: cleaning pasted text, reading it into packs (or saying why it
// cannot be read), review rows for an import, the prompts an import adds, and the
// export form of a pack.
import { hiddenChars, type HiddenCount } from "./hidden";
import { JsonSyntaxError, readJson } from "./json";
import { packNamed } from "./packNames";
import { normalizeTag } from "./tags";
import { cutUnits, isBlank, ownValue, trim, WS_CLASS } from "./text";
import type { Snippet } from "./types";

export const IMPORTED_PACK_NAME = "Imported";
export const UNRECOGNIZED_PACK = "unrecognized pack format";

export interface ReadPrompt {
  title: string;
  text: string;
  tags: string[];
  group: string;
}

export interface ReadPack {
  name: string;
  prompts: ReadPrompt[];
}

export type PackDiagnosis =
  | { ok: true; packs: ReadPack[] }
  | { ok: false; code: "empty" | "not-json" | "malformed" | "wrong-shape"; message: string };

// "json" names the fence's language only as a whole word: "```jsonc" is another language.
const OPENING_FENCE = new RegExp(`^\`\`\`(?:json(?![A-Za-z0-9_+-]))?[${WS_CLASS}]*`, "i");
const CLOSING_FENCE = new RegExp(`[${WS_CLASS}]*\`\`\`$`);

export function stripFences(text?: string | null): string {
  let t = text ?? "";
  if (t.startsWith("\ufeff")) t = t.slice(1);
  t = trim(t);
  t = t.replace(OPENING_FENCE, () => "");
  // Looked for only where one can be: the pattern tried at every blank of a text of
  // megabytes costs more than reading it.
  return t.endsWith("```") ? t.replace(CLOSING_FENCE, () => "") : t;
}

function isRecord(v: unknown): v is object {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function hasPromptList(v: unknown): boolean {
  return isRecord(v) && Array.isArray(ownValue(v, "prompts"));
}

function readPrompt(v: unknown): ReadPrompt | null {
  if (!isRecord(v)) return null;
  const title = ownValue(v, "title");
  const text = ownValue(v, "text");
  if (typeof title !== "string" || typeof text !== "string") return null;
  const rawTags = ownValue(v, "tags");
  let tags = Array.isArray(rawTags) ? rawTags.filter((t): t is string => typeof t === "string") : [];
  const category = ownValue(v, "category");
  if (tags.length === 0 && typeof category === "string" && category !== "") tags = [category];
  const group = ownValue(v, "group");
  return {
    title,
    text,
    tags: tags.map(normalizeTag).filter((t) => t !== ""),
    group: typeof group === "string" ? trim(group) : "",
  };
}

function readPack(name: unknown, prompts: readonly unknown[]): ReadPack {
  return {
    name: typeof name === "string" && !isBlank(name) ? trim(name) : IMPORTED_PACK_NAME,
    prompts: prompts.map(readPrompt).filter((p): p is ReadPrompt => p !== null),
  };
}

// A JSON value already read, as packs: a pack, a non-empty list of packs, or any other
// list as the prompts of one pack "Imported".
export function packsFromValue(value: unknown): ReadPack[] {
  if (Array.isArray(value)) {
    if (value.length > 0 && value.every(hasPromptList)) {
      return value.map((p) => readPack(ownValue(p, "name"), ownValue(p, "prompts") as unknown[]));
    }
    return [readPack(undefined, value)];
  }
  if (hasPromptList(value)) return [readPack(ownValue(value, "name"), ownValue(value, "prompts") as unknown[])];
  throw new Error(UNRECOGNIZED_PACK);
}

// The browser's own reader first: ten times faster on a pack of megabytes, and it reads
// exactly the JSON that readJson reads. Only a text it refuses (or nests too deep for
// its stack) goes through readJson, which says where the text stops being JSON.
function readPackJson(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return readJson(text);
  }
}

export function parsePacks(text: string): ReadPack[] {
  return packsFromValue(readPackJson(stripFences(text)));
}

// How much of a text that is not JSON the diagnosis quotes.
const NOT_JSON_QUOTE = 24;

export function malformedMessage(offset?: number): string {
  const near = offset === undefined ? "" : ` near character ${offset}`;
  return `the JSON is malformed${near} — if this text was copied out of a terminal, the copy itself is likely corrupted; use Import from file instead`;
}

export function diagnosePack(text?: string | null): PackDiagnosis {
  const cleaned = stripFences(text);
  if (isBlank(cleaned)) return { ok: false, code: "empty", message: "nothing to import — the source is empty" };
  let value: unknown;
  try {
    value = readPackJson(cleaned);
  } catch (err) {
    const head = trim(cleaned);
    if (head.startsWith("[") || head.startsWith("{")) {
      return { ok: false, code: "malformed", message: malformedMessage(err instanceof JsonSyntaxError ? err.offset : undefined) };
    }
    return { ok: false, code: "not-json", message: `not JSON — the source starts with "${cutUnits(head, NOT_JSON_QUOTE)}…"` };
  }
  try {
    return { ok: true, packs: packsFromValue(value) };
  } catch {
    return {
      ok: false,
      code: "wrong-shape",
      message: "valid JSON but not a prompt pack — expected {name, prompts: [...]} or an array of prompts",
    };
  }
}

export function agentFileReady(text: string, baseline: string): boolean {
  if (text === baseline) return false;
  const d = diagnosePack(text);
  return d.ok && d.packs.some((p) => p.prompts.length > 0);
}

export interface PackExport {
  name: string;
  prompts: { title: string; text: string; tags: string[]; group?: string }[];
}

export function packToJson(
  name: string,
  prompts: readonly Pick<Snippet, "title" | "text" | "tags" | "group">[],
): PackExport {
  return {
    name,
    prompts: prompts.map((p) => ({
      title: p.title,
      text: p.text,
      tags: [...(p.tags ?? [])],
      ...(p.group ? { group: p.group } : {}),
    })),
  };
}

export interface ImportRow {
  packName: string;
  title: string;
  text: string;
  tags: string[];
  group: string;
  dupe: boolean;
  hidden: HiddenCount[];
  include: boolean;
}

export function importRows(packs: readonly ReadPack[], library: readonly Snippet[]): ImportRow[] {
  const known = new Map<string, Set<string>>();
  for (const s of library) {
    let texts = known.get(s.title);
    if (!texts) known.set(s.title, (texts = new Set()));
    texts.add(s.text);
  }
  const rows: ImportRow[] = [];
  for (const pack of packs) {
    for (const p of pack.prompts) {
      const dupe = known.get(p.title)?.has(p.text) ?? false;
      const hidden = hiddenChars([pack.name, p.title, p.group, p.text].join("\n"));
      rows.push({
        packName: pack.name,
        title: p.title,
        text: p.text,
        tags: [...p.tags],
        group: p.group,
        dupe,
        hidden,
        include: !dupe && hidden.length === 0,
      });
    }
  }
  return rows;
}

export interface CuratedPrompt {
  title: string;
  text: string;
  tags: string[];
  pack: string;
  group: string;
}

export function curateImport(
  rows: readonly ImportRow[],
  isLocked: (pack: string) => boolean,
  target: string | null | undefined,
  existingPacks: readonly string[],
): { prompts: CuratedPrompt[]; skippedLocked: number } {
  const into = trim(target ?? "");
  const prompts: CuratedPrompt[] = [];
  let skippedLocked = 0;
  for (const row of rows) {
    if (!row.include) continue;
    const pack = packNamed(existingPacks, into !== "" ? into : row.packName);
    if (isLocked(pack)) {
      skippedLocked++;
      continue;
    }
    prompts.push({ title: row.title, text: row.text, tags: [...row.tags], pack, group: row.group });
  }
  return { prompts, skippedLocked };
}
