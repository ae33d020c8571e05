// The library as the export writes it: one pack object per pack that holds prompts,
// in pack order, the same form Import reads.
import { packToJson, type PackExport } from "../../core/packImport";
import { DEFAULT_PACK_NAME } from "../../core/packNames";
import { plural } from "../../core/settings";
import type { Snippet } from "../../core/types";

export interface LibraryExport {
  text: string;
  label: string;
}

export function exportLibrary(snippets: readonly Snippet[], packOrder: readonly string[]): LibraryExport {
  const packs: PackExport[] = [];
  let prompts = 0;
  for (const name of packOrder) {
    const members = snippets.filter((s) => (s.pack || DEFAULT_PACK_NAME) === name);
    if (members.length === 0) continue;
    packs.push(packToJson(name, members));
    prompts += members.length;
  }
  return {
    text: JSON.stringify(packs, null, 2),
    label: `${plural(packs.length, "pack")} (${plural(prompts, "prompt")})`,
  };
}
