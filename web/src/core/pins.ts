// Pins under their limit, and removal of prompts with an undo that puts them back.
import { toSet } from "./text";
import type { IdSet, Snippet } from "./types";

export interface PinPlan {
  ok: boolean;
  already: number;
  toPin: number;
  room: number;
}

export function pinPlan(prompts: readonly Snippet[], selected: IdSet, limit: number): PinPlan {
  const chosen = toSet(selected);
  let already = 0;
  let toPin = 0;
  for (const p of prompts) {
    if (p.pinned) already++;
    else if (chosen.has(p.id)) toPin++;
  }
  const room = Math.max(0, limit - already);
  return { ok: toPin <= room, already, toPin, room };
}

// A prompt pinned again keeps its first pin time.
export function withPin<T extends Snippet>(prompt: T, on: boolean, time?: number | null): T {
  if (!on) return { ...prompt, pinned: false, pinnedAt: 0 };
  const pinnedAt = prompt.pinnedAt ? prompt.pinnedAt : time ? time : Date.now();
  return { ...prompt, pinned: true, pinnedAt };
}

export interface Removed<T = Snippet> {
  item: T;
  index: number;
}

export function removeByIds<T extends Snippet>(prompts: readonly T[], ids: IdSet): { kept: T[]; removed: Removed<T>[] } {
  const gone = toSet(ids);
  const kept: T[] = [];
  const removed: Removed<T>[] = [];
  prompts.forEach((item, index) => {
    if (gone.has(item.id)) removed.push({ item, index });
    else kept.push(item);
  });
  return { kept, removed };
}

export function restoreRemoved<T extends Snippet>(prompts: readonly T[], removed: readonly Removed<T>[]): T[] {
  const out = [...prompts];
  const present = new Set(out.map((p) => p.id));
  const byIndex = [...removed].sort((a, b) => a.index - b.index);
  for (const { item, index } of byIndex) {
    if (present.has(item.id)) continue;
    out.splice(Math.min(index, out.length), 0, item);
    present.add(item.id);
  }
  return out;
}
