// The import review's texts and the prompts an import adds, apart from the component
// that shows them.
import { IMPORTED_PACK_NAME, type CuratedPrompt, type ImportRow, type ReadPack } from "../../core/packImport";
import { plural } from "../../core/settings";
import type { Snippet } from "../../core/types";

/** The name an import of one pack goes into at first; empty for several packs. */
export function initialTarget(packs: readonly ReadPack[], defaultName?: string | null): string {
  if (packs.length !== 1) return "";
  const name = packs[0]!.name;
  return name === IMPORTED_PACK_NAME && defaultName ? defaultName : name;
}

/** "3 prompts (1 already in library) (2 with hidden text)". */
export function reviewHead(rows: readonly ImportRow[]): string {
  const dupes = rows.filter((r) => r.dupe).length;
  const hidden = rows.filter((r) => r.hidden.length > 0).length;
  let head = plural(rows.length, "prompt");
  if (dupes > 0) head += ` (${dupes} already in library)`;
  if (hidden > 0) head += ` (${hidden} with hidden text)`;
  return head;
}

export function addButtonLabel(taken: number, adding: boolean): string {
  if (adding) return "Adding…";
  return `Add ${taken} ${taken === 1 ? "prompt" : "prompts"}`;
}

export function importedMessage(added: number, skipped: number): string {
  const base = `Imported ${added} ${added === 1 ? "prompt" : "prompts"}`;
  return skipped > 0 ? `${base} (${skipped} skipped — locked pack)` : base;
}

export function lockedTargetError(name: string): string {
  return `Pack "${name}" is locked — pick another name`;
}

/** New library prompts for the curated rows. */
export function importedSnippets(curated: readonly CuratedPrompt[], newId: () => string): Snippet[] {
  return curated.map((p) => ({
    id: newId(),
    title: p.title,
    text: p.text,
    tags: [...p.tags],
    pack: p.pack,
    group: p.group,
    configValues: {},
    uses: 0,
    pinned: false,
    pinnedAt: 0,
  }));
}
