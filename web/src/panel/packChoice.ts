// Choosing a pack on both pages: the names a pack menu offers, whether a pack is
// locked, and the pack a new prompt goes into.
import { orderPacks } from "../core/order";
import { DEFAULT_PACK_NAME, defaultPackFor } from "../core/packNames";
import type { PackMeta, Snippet } from "../core/types";
import { readLastPack } from "./storage";

export { DEFAULT_PACK_NAME };

export interface PackNameListOptions {
  // A name to list as well (the pack a form has chosen).
  extra?: string | null;
  // The registry is arranged: its order comes first.
  arranged?: boolean;
}

// The registry's names, the packs the prompts use and the extra name, each once:
// registry order first when arranged, otherwise alphabetical.
export function packNameList(
  registry: readonly PackMeta[],
  prompts: readonly Pick<Snippet, "pack">[],
  options: PackNameListOptions = {},
  locale?: string,
): string[] {
  const names = new Set<string>();
  for (const p of registry) names.add(p.name);
  for (const s of prompts) names.add(s.pack ? s.pack : DEFAULT_PACK_NAME);
  if (options.extra) names.add(options.extra);
  return orderPacks(
    [...names],
    options.arranged ? registry.map((p) => p.name) : null,
    locale,
  );
}

export function isPackLocked(registry: readonly PackMeta[], name: string): boolean {
  return registry.find((p) => p.name === name)?.locked === true;
}

export function defaultPack(registry: readonly PackMeta[], prompts: readonly Pick<Snippet, "pack">[], locale?: string): string {
  return defaultPackFor(
    readLastPack(),
    packNameList(registry, prompts, {}, locale),
    (name) => isPackLocked(registry, name),
    DEFAULT_PACK_NAME,
  );
}
