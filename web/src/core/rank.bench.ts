// The popup ranks the whole library on every keystroke: over 10,000 prompts a call
// should stay under 8 ms (half a frame).
import { bench, describe } from "vitest";
import { generate } from "./benchLibrary";
import { rankSnippets } from "./rank";
import { prepareListIndex } from "./searchIndex";
import type { Snippet } from "./types";

const library = generate(10_000);
// The popup's steady state: what the ranking keeps between keystrokes is built over the
// first calls (see the benchmarks of a library just read, below).
for (let i = 0; i < 12; i++) rankSnippets("deploy script", library);

describe("rankSnippets over 10,000 prompts", () => {
  bench("two words", () => {
    rankSnippets("deploy script", library);
  });
  bench("two words with tag and pack terms", () => {
    rankSnippets("deploy script #review @pack", library);
  });
  bench("filter terms only (pins, uses, titles)", () => {
    rankSnippets("#review @pack", library);
  });
  bench("no query (pins, uses, titles)", () => {
    rankSnippets("", library);
  });
  bench("one word, typed halfway", () => {
    rankSnippets("secu", library);
  });
});

// The first keystroke after the popup has read the library: its records are new each
// time. The copies are made before each of these benchmarks and dropped after it.
const ROUNDS = 8;
let copies: Snippet[][] = [];
const once = { iterations: ROUNDS, time: 0, warmupIterations: 0, warmupTime: 0 };

describe("rankSnippets over 10,000 prompts just read", () => {
  bench(
    "first keystroke at a later opening (texts seen before)",
    () => {
      rankSnippets("deploy script", copies.pop() ?? library);
    },
    {
      ...once,
      setup: () => {
        copies = Array.from({ length: ROUNDS }, () => JSON.parse(JSON.stringify(library)) as Snippet[]);
      },
      teardown: () => {
        copies = [];
      },
    },
  );
  // The popup after start-up: the library read, its index prepared in idle time before
  // the first keystroke (target: the keystroke under 16 ms).
  bench(
    "first keystroke over texts never seen, index prepared",
    () => {
      rankSnippets("deploy script", copies.pop() ?? library);
    },
    {
      ...once,
      setup: () => {
        copies = Array.from({ length: ROUNDS }, (_, i) => JSON.parse(JSON.stringify(generate(10_000, 177 + i))) as Snippet[]);
        for (const copy of copies) prepareListIndex(copy).step({ timeRemaining: () => Infinity });
      },
      teardown: () => {
        copies = [];
      },
    },
  );
  bench(
    "first keystroke over texts never seen",
    () => {
      rankSnippets("deploy script", copies.pop() ?? library);
    },
    {
      ...once,
      setup: () => {
        copies = Array.from({ length: ROUNDS }, (_, i) => JSON.parse(JSON.stringify(generate(10_000, 77 + i))) as Snippet[]);
      },
      teardown: () => {
        copies = [];
      },
    },
  );
});

// Preparing the index of a library never seen, whole (the page runs it in slices).
describe("prepareListIndex over 10,000 prompts just read", () => {
  bench(
    "all of it",
    () => {
      prepareListIndex(copies.pop() ?? library).step({ timeRemaining: () => Infinity });
    },
    {
      ...once,
      setup: () => {
        copies = Array.from({ length: ROUNDS }, (_, i) => JSON.parse(JSON.stringify(generate(10_000, 277 + i))) as Snippet[]);
      },
      teardown: () => {
        copies = [];
      },
    },
  );
});
