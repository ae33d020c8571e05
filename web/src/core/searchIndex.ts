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
  // Whether any prompt's entry had to be made anew (a prompt, or one of its texts, is
  // another value than at the last call over this list).
  readonly changed: boolean;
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

function slotsFor(prompts: readonly Snippet[]): (PromptIndex | undefined)[] {
  let list = byList.get(prompts);
  if (!list || list.length !== prompts.length) {
    list = new Array<PromptIndex | undefined>(prompts.length);
    byList.set(prompts, list);
  }
  return list;
}

// The kept entry of a text, made when missing; `built` counts the characters lower-cased.
function textIndex(text: string, built: { chars: number }): TextIndex {
  const key = keyOf(text);
  let ix = texts.get(key);
  if (!ix || ix.text !== text) {
    ix = { text, low: lowered(text), mask: null, sketch: null };
    texts.set(key, ix);
    built.chars += text.length;
  }
  return ix;
}

// Brings the entry of prompt `i` up to date; returns whether it had to be looked up.
function updateSlot(list: (PromptIndex | undefined)[], i: number, s: Snippet, built: { chars: number }): boolean {
  if (current(list[i], s)) return false;
  list[i] = {
    source: s,
    title: s.title,
    text: s.text,
    tags: s.tags,
    titleIx: textIndex(s.title ?? "", built),
    tagsIx: textIndex((s.tags ?? []).join(" "), built),
    bodyIx: textIndex(s.text ?? "", built),
  };
  return true;
}

// Lets go of the texts that `items` do not use once far more are kept than it has.
function trimTexts(items: readonly PromptIndex[]): void {
  if (texts.size <= KEEP_FACTOR * items.length + KEEP_SLACK) return;
  const kept = new Map<string, TextIndex>();
  for (const m of items) for (const ix of [m.titleIx, m.tagsIx, m.bodyIx]) kept.set(keyOf(ix.text), ix);
  texts = kept;
}

export function listIndex(prompts: readonly Snippet[]): ListIndex {
  const list = slotsFor(prompts);
  const built = { chars: 0 };
  let looked = false;
  for (let i = 0; i < prompts.length; i++) {
    if (updateSlot(list, i, prompts[i]!, built)) looked = true;
  }
  const items = list as readonly PromptIndex[];
  if (looked) trimTexts(items);
  return { items, builtChars: built.chars, changed: looked };
}

// What the page hands to prepareListIndex: how much of the current idle period is left
// (the shape of requestIdleCallback's deadline).
export interface IdleDeadlineLike {
  timeRemaining(): number;
}

export interface ListPreparation {
  // Does the next part of the work while the deadline leaves time (at least one
  // prompt per call, so it always advances); returns true once everything is ready.
  step(deadline: IdleDeadlineLike): boolean;
}

// How many prompts are prepared between two looks at the deadline: a look is cheap,
// but not free; 32 prompts are well under a millisecond.
const PREPARE_CHUNK = 32;

// Everything a keystroke over `prompts` would otherwise build on its way: the entry of
// each prompt, the lower-cased texts, the character summaries of titles and tags and
// the sketch of every body. Done in slices, so a page can run it in idle time between
// showing the list and the first keystroke; that keystroke then finds it all ready.
// Rankings in the meantime stay right: they build what is not ready yet themselves.
export function prepareListIndex(prompts: readonly Snippet[]): ListPreparation {
  let next = 0;
  const built = { chars: 0 };
  return {
    step(deadline: IdleDeadlineLike): boolean {
      const list = slotsFor(prompts);
      do {
        const end = Math.min(prompts.length, next + PREPARE_CHUNK);
        for (; next < end; next++) {
          updateSlot(list, next, prompts[next]!, built);
          const m = list[next]!;
          maskOf(m.titleIx);
          maskOf(m.tagsIx);
          sketchOf(m.bodyIx);
        }
      } while (next < prompts.length && deadline.timeRemaining() > 0);
      if (next < prompts.length) return false;
      trimTexts(list as readonly PromptIndex[]);
      return true;
    },
  };
}

export function maskOf(ix: TextIndex): number {
  return (ix.mask ??= charMask(ix.low.lower));
}

export function sketchOf(ix: TextIndex): TrigramSketch {
  return (ix.sketch ??= trigramSketch(ix.low.lower));
}
