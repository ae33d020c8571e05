// Test helpers: fixtures are deep-frozen, so a core function that changed its input
// would throw in the test instead of passing silently.
import type { Snippet } from "./types";

export function deepFreeze<T>(value: T): T {
  if (value && typeof value === "object" && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const v of Object.values(value as object)) deepFreeze(v);
  }
  return value;
}

let nextId = 0;

// A frozen prompt with only the fields a test cares about.
export function snip(fields: Partial<Snippet> = {}): Snippet {
  nextId++;
  return deepFreeze({ id: `p${nextId}`, title: `Prompt ${nextId}`, text: "", ...fields });
}

export function frozenList(...fields: Partial<Snippet>[]): readonly Snippet[] {
  return deepFreeze(fields.map(snip));
}

// A small seeded generator (mulberry32), so generated cases repeat run after run.
export function seeded(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
