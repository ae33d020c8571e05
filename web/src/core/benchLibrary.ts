// Generated prompts for the ranking benchmarks: a vocabulary with the skewed word
// frequencies of real text (a few words everywhere, most words rare), titles of 2 to 5
// words and bodies of 40 to 160 words.
import { seeded } from "./testkit";
import type { Snippet } from "./types";

const COMMON = (
  "the a to and of in for with your you is this that it on as be are or by from at " +
  "review refactor plan test debug deploy script summary email draft meeting notes bug fix code " +
  "explain translate outline release feature user story design api docs error log query data table " +
  "report weekly status customer reply polite short detailed checklist security audit performance"
).split(" ");
const SYLLABLES = "ka ren to mi sol var pe lun dor ix tra qui ben fo sha mel gri vo zen ad".split(" ");

function vocabulary(rand: () => number): string[] {
  const words = new Set(COMMON);
  while (words.size < 3000) {
    const n = 2 + Math.floor(rand() * 3);
    let w = "";
    for (let k = 0; k < n; k++) w += SYLLABLES[Math.floor(rand() * SYLLABLES.length)];
    words.add(w);
  }
  return [...words];
}

export function generate(count: number, seed = 10_000): Snippet[] {
  const rand = seeded(seed);
  const vocab = vocabulary(rand);
  // Zipf-like: the word at rank r is drawn with weight 1 / (r + 1).
  const cumulative: number[] = [];
  let total = 0;
  for (let r = 0; r < vocab.length; r++) cumulative.push((total += 1 / (r + 1)));
  const pick = (): string => {
    const x = rand() * total;
    let lo = 0;
    let hi = cumulative.length - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (cumulative[mid]! < x) lo = mid + 1;
      else hi = mid;
    }
    return vocab[lo]!;
  };
  const words = (n: number): string => Array.from({ length: n }, pick).join(" ");
  return Array.from({ length: count }, (_, i) => ({
    id: `p${i}`,
    title: words(2 + Math.floor(rand() * 4)),
    text: `${words(40 + Math.floor(rand() * 120))} {topic} {{tone}}`,
    tags: Array.from({ length: Math.floor(rand() * 3) }, () => COMMON[20 + Math.floor(rand() * 40)]!),
    pack: `Pack ${i % 12}`,
    group: i % 3 === 0 ? "" : `Group ${i % 7}`,
    uses: Math.floor(rand() * 50),
    pinned: i % 997 === 0,
    pinnedAt: i,
  }));
}
