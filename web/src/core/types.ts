// The records the page core reads, as the pages receive them from the native side.
// On the page most fields may be missing; every operation says how it reads a
// missing one.

export interface Snippet {
  id: string;
  title: string;
  text: string;
  tags?: readonly string[];
  pack?: string;
  group?: string;
  configValues?: Readonly<Record<string, string>>;
  category?: string;
  uses?: number;
  pinned?: boolean;
  pinnedAt?: number;
  autoEnter?: boolean;
}

export interface PackMeta {
  name: string;
  locked?: boolean;
  path?: string;
  color?: string | null;
}

// The refusal of a library save.
export type SaveError = { kind: "stale"; revision: number } | { kind: "failed"; message: string };

// A map of saved or typed values: a plain record (own entries only) or a Map.
export type ValueMap = Readonly<Record<string, unknown>> | ReadonlyMap<string, unknown>;

// Ids given as a set or as a list.
export type IdSet = ReadonlySet<string> | readonly string[];

export type OrderChoice = "uses" | "title" | "custom";
