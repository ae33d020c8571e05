// Choosing pack names: a free name for a new pack or group, the spelling an existing
// pack already has, and the pack a new prompt goes into. Names compare by the Unicode
// default lower-case mapping, independent of the locale.

// The pack of a prompt whose pack is empty.
export const DEFAULT_PACK_NAME = "My prompts";
// Where a new prompt goes when every pack is locked.
export const UNSORTED_PACK_NAME = "Unsorted";

export function freeName(base: string, inUse: Iterable<string>): string {
  const taken = new Set<string>();
  for (const n of inUse) taken.add(n.toLowerCase());
  if (!taken.has(base.toLowerCase())) return base;
  for (let k = 2; ; k++) {
    const candidate = `${base} ${k}`;
    if (!taken.has(candidate.toLowerCase())) return candidate;
  }
}

export function packNamed(names: readonly string[] | null | undefined, name?: string | null): string {
  const wanted = (name ?? "").toLowerCase();
  return (names ?? []).find((n) => n.toLowerCase() === wanted) ?? name ?? "";
}

export function defaultPackFor(
  last: string | null | undefined,
  names: readonly string[],
  isLocked: (pack: string) => boolean,
  fallback: string,
): string {
  const usable = (n: string | null | undefined): n is string => !!n && names.includes(n) && !isLocked(n);
  if (usable(last)) return last;
  if (names.length === 0) return fallback;
  if (usable(fallback)) return fallback;
  return names.find((n) => !isLocked(n)) ?? UNSORTED_PACK_NAME;
}
