// What the search keeps between keystrokes. Lower-casing every title, tag list and body,
// and searching every body, are most of the ranking's cost; so the lower-cased form of
// each text, its character summary and a sketch of it are kept, found by the text
// itself. The popup reads the library afresh at every opening, and the texts are what
// stays the same. Per list, the entries of its prompts are kept as well (weakly, beside
// the list), which makes the next keystroke over the same list a plain walk; a prompt
// whose title, text or tag list is another value than before is looked up again.
import { charMask, trigramSketch, type TrigramSketch } from "./match";
import { lowered, type LoweredText } from "./text";
import type { Snippet } from "./types";

export interface TextIndex {
  readonly text: string;
  readonly low: LoweredText;
  // Made when first needed: titles and tags need the summary, bodies the sketch.
  mask: number | null;
  sketch: TrigramSketch | null;
}

export interface PromptIndex {
  readonly source: Snippet;
  readonly title: string | undefined;
  readonly text: string | undefined;
  readonly tags: readonly string[] | undefined;
  readonly titleIx: TextIndex;
  readonly tagsIx: TextIndex;
  readonly bodyIx: TextIndex;
}

export interface ListIndex {
  // The entry of every prompt of the list, in list order.
  readonly items: readonly PromptIndex[];
  // How many characters this call had to lower-case afresh.
  readonly builtChars: number;
}

// The texts kept are those of the lists ranked lately: when there are many more of
// them than prompts in the list at hand, the ones this list does not use are let go.
const KEEP_FACTOR = 3;
const KEEP_SLACK = 1000;

// Long texts are found by their length and ends rather than by hashing them whole (a
// fresh string's hash costs a pass over it); a find is then checked against the text.
const WHOLE_KEY_LENGTH = 96;
const END_LENGTH = 40;

function keyOf(text: string): string {
  if (text.length <= WHOLE_KEY_LENGTH) return text;
  return `${text.length}\u0000${text.slice(0, END_LENGTH)}\u0000${text.slice(-END_LENGTH)}`;
}

let texts = new Map<string, TextIndex>();
const byList = new WeakMap<readonly Snippet[], (PromptIndex | undefined)[]>();

function current(m: PromptIndex | undefined, s: Snippet): m is PromptIndex {
  return m !== undefined && m.source === s && m.title === s.title && m.text === s.text && m.tags === s.tags;
}

export function listIndex(prompts: readonly Snippet[]): ListIndex {
  let list = byList.get(prompts);
  if (!list || list.length !== prompts.length) {
    list = new Array<PromptIndex | undefined>(prompts.length);
    byList.set(prompts, list);
  }
  let builtChars = 0;
  let looked = false;
  const textIndex = (text: string): TextIndex => {
    const key = keyOf(text);
    let ix = texts.get(key);
    if (!ix || ix.text !== text) {
      ix = { text, low: lowered(text), mask: null, sketch: null };
      texts.set(key, ix);
      builtChars += text.length;
    }
    return ix;
  };
  for (let i = 0; i < prompts.length; i++) {
    const s = prompts[i]!;
    if (current(list[i], s)) continue;
    looked = true;
    list[i] = {
      source: s,
      title: s.title,
      text: s.text,
      tags: s.tags,
      titleIx: textIndex(s.title ?? ""),
      tagsIx: textIndex((s.tags ?? []).join(" ")),
      bodyIx: textIndex(s.text ?? ""),
    };
  }
  const items = list as readonly PromptIndex[];
  if (looked && texts.size > KEEP_FACTOR * prompts.length + KEEP_SLACK) {
    const kept = new Map<string, TextIndex>();
    for (const m of items) for (const ix of [m.titleIx, m.tagsIx, m.bodyIx]) kept.set(keyOf(ix.text), ix);
    texts = kept;
  }
  return { items, builtChars };
}

export function maskOf(ix: TextIndex): number {
  return (ix.mask ??= charMask(ix.low.lower));
}

export function sketchOf(ix: TextIndex): TrigramSketch {
  return (ix.sketch ??= trigramSketch(ix.low.lower));
}
