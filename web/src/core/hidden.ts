// Characters that no view shows but that paste all the same: counted by kind for the
// pages' warnings, and control and direction characters revealed as named marks.
import { plural } from "./settings";

export type HiddenKind = "tag" | "bidi" | "control" | "invisible";

export interface HiddenCount {
  kind: HiddenKind;
  count: number;
}

const KIND_ORDER: readonly HiddenKind[] = ["tag", "bidi", "control", "invisible"];

const KIND_WORDS: Readonly<Record<HiddenKind, string>> = {
  tag: "tag character",
  bidi: "direction control",
  control: "control character",
  invisible: "invisible character",
};

export function hiddenKind(cp: number): HiddenKind | null {
  if (cp >= 0xe0000 && cp <= 0xe007f) return "tag";
  if ((cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069)) return "bidi";
  if ((cp <= 0x1f && cp !== 0x09 && cp !== 0x0a && cp !== 0x0d) || (cp >= 0x7f && cp <= 0x9f)) return "control";
  if (
    cp === 0x200b ||
    (cp >= 0x2060 && cp <= 0x2064) ||
    (cp >= 0x206a && cp <= 0x206f) ||
    cp === 0xfeff ||
    cp === 0x180e ||
    cp === 0x034f ||
    (cp >= 0xfff9 && cp <= 0xfffb) ||
    cp === 0x115f ||
    cp === 0x1160 ||
    cp === 0x3164 ||
    cp === 0xffa0 ||
    (cp >= 0xe0100 && cp <= 0xe01ef)
  )
    return "invisible";
  return null;
}

// Joiners, direction marks, the soft hyphen and variation selectors: ordinary inside
// emoji sequences, words and right-to-left text, hidden only in suspicious company.
export function isJoinerLike(cp: number): boolean {
  return (cp >= 0x200c && cp <= 0x200f) || cp === 0x061c || cp === 0x00ad || (cp >= 0xfe00 && cp <= 0xfe0f);
}

const BLACK_FLAG = 0x1f3f4;
const CANCEL_TAG = 0xe007f;
// A subdivision flag carries at most this many tag characters before its cancel tag.
const MAX_FLAG_TAGS = 8;

// Every code unit that can start a hidden character or a joiner-like one (U+DB40 leads
// the tag characters and the supplementary variation selectors): a text without any
// is clean, found by one native scan instead of a walk over its code points.
const MAYBE_HIDDEN = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f-\u009f\u00ad\u034f\u061c\u115f\u1160\u180e\u200b-\u200f\u202a-\u202e\u2060-\u206f\u3164\ufe00-\ufe0f\ufeff\uffa0\ufff9-\ufffb\udb40]/;

export function hiddenChars(text: string): HiddenCount[] {
  if (!MAYBE_HIDDEN.test(text ?? "")) return [];
  const cps = Array.from(text ?? "", (ch) => ch.codePointAt(0)!);
  // The kind each code point counts under; the code points of a subdivision flag are
  // an emoji, not hidden, so they count as nothing here and for their neighbours.
  const kinds: (HiddenKind | null)[] = new Array(cps.length).fill(null);
  const counts: Record<HiddenKind, number> = { tag: 0, bidi: 0, control: 0, invisible: 0 };
  for (let i = 0; i < cps.length; i++) {
    const cp = cps[i]!;
    if (cp === BLACK_FLAG) {
      let j = i + 1;
      while (j < cps.length && j - i <= MAX_FLAG_TAGS && cps[j]! >= 0xe0020 && cps[j]! <= 0xe007e) j++;
      if (j > i + 1 && j - i - 1 <= MAX_FLAG_TAGS && cps[j] === CANCEL_TAG) i = j;
      continue;
    }
    kinds[i] = hiddenKind(cp);
  }
  for (let i = 0; i < cps.length; i++) {
    const kind = kinds[i];
    if (kind) {
      counts[kind]++;
      continue;
    }
    if (!isJoinerLike(cps[i]!)) continue;
    let end = i;
    while (end < cps.length && isJoinerLike(cps[end]!)) end++;
    const length = end - i;
    const emojiJoin = length === 2 && cps[i] === 0xfe0f && cps[i + 1] === 0x200d;
    if ((i > 0 && kinds[i - 1]) || (end < cps.length && kinds[end]) || (length > 1 && !emojiJoin)) counts.invisible += length;
    i = end - 1;
  }
  return KIND_ORDER.filter((k) => counts[k] > 0).map((kind) => ({ kind, count: counts[kind] }));
}

export function describeHidden(counts?: readonly HiddenCount[] | null, locale?: string): string {
  const parts = (counts ?? []).map((c) => plural(c.count, KIND_WORDS[c.kind], undefined, locale));
  if (parts.length <= 1) return parts[0] ?? "";
  return `${parts.slice(0, -1).join(", ")} and ${parts[parts.length - 1]}`;
}

const MARK_NAMES: ReadonlyMap<number, string> = new Map([
  [0x00, "NUL"],
  [0x07, "BEL"],
  [0x08, "BS"],
  [0x1b, "ESC"],
  [0x7f, "DEL"],
  [0x202a, "LRE"],
  [0x202b, "RLE"],
  [0x202c, "PDF"],
  [0x202d, "LRO"],
  [0x202e, "RLO"],
  [0x2066, "LRI"],
  [0x2067, "RLI"],
  [0x2068, "FSI"],
  [0x2069, "PDI"],
]);

// Tab, line feed and carriage return stay; so do tag, invisible and joiner-like characters.
const REVEALED = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f-\u009f\u202a-\u202e\u2066-\u2069]/g;

export function revealControls(text: string): string {
  return (text ?? "").replace(REVEALED, (ch) => {
    const cp = ch.charCodeAt(0);
    const name = MARK_NAMES.get(cp) ?? `U+${cp.toString(16).toUpperCase().padStart(4, "0")}`;
    return `⟨${name}⟩`;
  });
}
