import { describe, expect, test } from "vitest";
import { bodyScore, fuzzyScore } from "./match";
import { compareTitles } from "./order";
import { isEmptyDraft, matchesFilters, parseQuery } from "./query";
import { generate } from "./benchLibrary";
import { RANKING_PART, rankSnippets, slotEntries, startRanking, warmUpRanking } from "./rank";
import { deepFreeze, seeded, snip } from "./testkit";
import type { Snippet } from "./types";

const titles = (entries: { s: Snippet }[]): string[] => entries.map((e) => e.s.title);

describe("rankSnippets without words", () => {
  const library = deepFreeze([
    snip({ title: "Step 10", uses: 2 }),
    snip({ title: "Late pin", pinned: true, pinnedAt: 300 }),
    snip({ title: "Step 9", uses: 2 }),
    snip({ title: "Busy", uses: 7 }),
    snip({ title: "Early pin", pinned: true, pinnedAt: 100 }),
    snip({ title: "New prompt", text: "  " }),
    snip({ title: "Unused" }),
    snip({ title: "Twin", uses: 1, text: "first" }),
    snip({ title: "Twin", uses: 1, text: "second" }),
    snip({ title: "Same pin time", pinned: true, pinnedAt: 100 }),
  ]);

  test("pins by pin time then title, then uses, then numeric-aware titles, then library order; drafts left out", () => {
    const ranked = rankSnippets("  ", library, "en");
    expect(titles(ranked)).toEqual(["Early pin", "Same pin time", "Late pin", "Busy", "Step 9", "Step 10", "Twin", "Twin", "Unused"]);
    expect(ranked.map((e) => e.s.text).slice(6, 8)).toEqual(["first", "second"]);
    expect(ranked.every((e) => e.indices === null)).toBe(true);
  });

  test("filter terms alone narrow the list and keep that order", () => {
    const tagged = deepFreeze([snip({ title: "b", tags: ["review"], uses: 1 }), snip({ title: "a", tags: ["plan"] }), snip({ title: "c", tags: ["Reviewer"], uses: 3 })]);
    expect(titles(rankSnippets("#rev", tagged, "en"))).toEqual(["c", "b"]);
  });
});

describe("rankSnippets with words", () => {
  test("scores: title whole, title scattered, tags (+3000), body (+5000); ties by uses, then library order", () => {
    const library = deepFreeze([
      snip({ title: "Body only", text: "please fix the bug", uses: 9 }),
      snip({ title: "Tag only", tags: ["bugfix"] }),
      snip({ title: "A bug fix", uses: 1 }),
      snip({ title: "Bug hunt" }),
      snip({ title: "Big ugly", uses: 5 }),
      snip({ title: "Bug report", uses: 2 }),
      snip({ title: "Unrelated", text: "nothing here" }),
      snip({ title: "New prompt", text: "bug" }),
    ]);
    const ranked = rankSnippets("bug", library);
    // scores: 0 (2 uses), 0, 2, 1000 + 3 skipped, 3000 + 0, 5000 + 0, 5000 + 15
    expect(titles(ranked)).toEqual(["Bug report", "Bug hunt", "A bug fix", "Big ugly", "Tag only", "New prompt", "Body only"]);
    expect(ranked.map((e) => e.indices)).toEqual([[0, 1, 2], [0, 1, 2], [2, 3, 4], [0, 4, 5], null, null, null]);
  });

  test("a title that matches only with large gaps ranks after a tag match", () => {
    const library = deepFreeze([
      snip({ title: "a" + "x".repeat(2500) + "z" }),
      snip({ title: "Other", tags: ["az"] }),
    ]);
    expect(rankSnippets("az", library).map((e) => e.s.id)).toEqual([library[1]!.id, library[0]!.id]);
  });

  test("two words: phrase, words out of order, body words in any order", () => {
    const library = deepFreeze([
      snip({ title: "Script deploy" }), // both words, out of order: 7 + 500
      snip({ title: "Run the deploy script" }), // phrase at 8
      snip({ title: "Notes", text: "the script runs, then deploy" }), // body: words at 4 and 23
      snip({ title: "Deploy", text: "no second word" }),
    ]);
    const ranked = rankSnippets("deploy script @", library);
    expect(titles(ranked)).toEqual(["Run the deploy script", "Script deploy", "Notes"]);
  });

  test("pins play no part once words are typed", () => {
    const library = deepFreeze([snip({ title: "x notes", pinned: true, pinnedAt: 1 }), snip({ title: "notes" })]);
    expect(titles(rankSnippets("notes", library))).toEqual(["notes", "x notes"]);
  });

  test("a draft with one use is listed", () => {
    expect(rankSnippets("", deepFreeze([snip({ title: "New prompt", uses: 1 })]))).toHaveLength(1);
  });
});

describe("slotEntries", () => {
  const library = deepFreeze(Array.from({ length: 8 }, (_, i) => snip({ title: `t${i}`, uses: 10 - i })));
  const ranked = rankSnippets("", library);

  test("the first visible entries in ranked order, not the first ranked", () => {
    const visible = [1, 2, 4, 5, 6, 7].map((i) => library[i]!.id);
    expect(slotEntries(ranked, new Set(visible)).map((e) => e.s.title)).toEqual(["t1", "t2", "t4", "t5", "t6"]);
    expect(slotEntries(ranked, visible, 2).map((e) => e.s.title)).toEqual(["t1", "t2"]);
    expect(slotEntries(ranked, visible, 0)).toHaveLength(5);
  });

  test("untouched drafts never take a slot", () => {
    const draft = snip({ title: "New prompt" });
    expect(slotEntries([{ s: draft, indices: null }], [draft.id])).toEqual([]);
  });
});

describe("the ranking's shortcuts change nothing", () => {
  test("what is kept between calls follows replaced prompts, edited lists and reused arrays", () => {
    const a = snip({ title: "alpha", text: "one" });
    const b = snip({ title: "beta", text: "two" });
    const list = [a, b];
    expect(rankSnippets("two", list).map((e) => e.s.id)).toEqual([b.id]);
    // the same array, changed in place: b's text edited into a new record
    list[1] = { ...b, text: "three" };
    expect(rankSnippets("two", list)).toEqual([]);
    expect(rankSnippets("three", list).map((e) => e.s.id)).toEqual([b.id]);
    // a record changed in place (which the pages do not do) is still read afresh
    const loose = { id: "x", title: "gamma", text: "four", tags: ["t"] };
    rankSnippets("four", [loose]);
    loose.text = "five";
    loose.title = "delta";
    expect(rankSnippets("five", [loose])).toHaveLength(1);
    expect(rankSnippets("delta", [loose])[0]!.indices).toEqual([0, 1, 2, 3, 4]);
    // the same records in another list, shorter
    expect(rankSnippets("alpha", [a]).map((e) => e.s.id)).toEqual([a.id]);
  });

  test("long texts with the same length and ends are still told apart", () => {
    const ends = (middle: string) => `${"a".repeat(60)} ${middle} ${"z".repeat(60)}`;
    const one = snip({ title: "one", text: ends("needle") });
    const two = snip({ title: "two", text: ends("thread") });
    expect(one.text.length).toBe(two.text.length);
    expect(rankSnippets("needle", [one, two]).map((e) => e.s.title)).toEqual(["one"]);
    expect(rankSnippets("thread", [two, one]).map((e) => e.s.title)).toEqual(["two"]);
    expect(rankSnippets("needle", [{ ...two }]).map((e) => e.s.title)).toEqual([]);
  });

  // A plain reading of the rules, built from the public parts only.
  function reference(query: string, prompts: readonly Snippet[]): { id: string; indices: number[] | null }[] {
    const q = parseQuery(query);
    const list = prompts.filter((s) => !isEmptyDraft(s) && matchesFilters(s, q));
    if (q.text === "") {
      return [...list]
        .sort((a, b) => {
          if (!!a.pinned !== !!b.pinned) return a.pinned ? -1 : 1;
          const key = a.pinned ? (a.pinnedAt ?? 0) - (b.pinnedAt ?? 0) : (b.uses ?? 0) - (a.uses ?? 0);
          return key || compareTitles(a, b);
        })
        .map((s) => ({ id: s.id, indices: null }));
    }
    const scored: { s: Snippet; score: number; indices: number[] | null; at: number }[] = [];
    list.forEach((s, at) => {
      const t = fuzzyScore(q.text, s.title);
      if (t) return scored.push({ s, score: t.score, indices: t.indices, at });
      const g = fuzzyScore(q.text, (s.tags ?? []).join(" "));
      if (g) return scored.push({ s, score: 3000 + g.score, indices: null, at });
      const b = bodyScore(q.text, s.text);
      if (b) return scored.push({ s, score: 5000 + b.score, indices: null, at });
      return 0;
    });
    scored.sort((a, b) => a.score - b.score || (b.s.uses ?? 0) - (a.s.uses ?? 0) || a.at - b.at);
    return scored.map((x) => ({ id: x.s.id, indices: x.indices }));
  }

  test("typed a key at a time, with Backspace and filter terms, over one list", () => {
    const rand = seeded(2506);
    const vocab = ["deploy", "Script", "déjà", "İzmir", "ΟΔΟΣ", "ab", "a-b", "Step 9", "😀", "sec", "security", "the"];
    const pick = (): string => vocab[Math.floor(rand() * vocab.length)]!;
    const words = (n: number): string => Array.from({ length: n }, pick).join(" ");
    const library = deepFreeze(
      Array.from({ length: 60 }, (_, i) => ({
        id: `k${i}`,
        title: words(1 + Math.floor(rand() * 3)),
        text: rand() < 0.1 ? "" : words(Math.floor(rand() * 20)),
        tags: Array.from({ length: Math.floor(rand() * 3) }, pick),
        pack: rand() < 0.5 ? "Work" : "",
        uses: Math.floor(rand() * 3),
      })),
    );
    // Each line typed from empty, one key at a time; "\b" is Backspace.
    const typed = ["deploy script", "sec the\b\b\b\bcurity", "ΟΔΟΣΑ\b\bΣ", "İz\b\bizmir", "#sec de\b\bsc", "@wo a\bab\b\b\bthe", "a-b st\b\b\b\bb"];
    for (const line of typed) {
      let query = "";
      for (const key of line) {
        query = key === "\b" ? query.slice(0, -1) : query + key;
        const got = rankSnippets(query, library).map((e) => ({ id: e.s.id, indices: e.indices }));
        expect(got, JSON.stringify(query)).toEqual(reference(query, library));
      }
    }
  });

  test("typing on in words the bodies hold: found as typed at the same place, further on, by words apart, then as typed", () => {
    const library = deepFreeze(
      [
        "deploy stage, then deploy script now",
        "a deploy script now",
        "deploy, script, now",
        "the deploy scripts now and a deploy script now",
        "deployscript now, deploy script",
        "deploy scr deploy script",
        "deploy script\nnow deploy script now",
        "deploy stack",
      ].map((text, i) => snip({ title: `${i}`, text })),
    );
    for (const line of ["deploy script now", "deploy stage\b\b\b\b\bscript", "deploy scripts\b\b now"]) {
      let query = "";
      for (const key of line) {
        query = key === "\b" ? query.slice(0, -1) : query + key;
        expect(rankSnippets(query, library).map((e) => e.s.title), JSON.stringify(query)).toEqual(reference(query, library).map((e) => library.find((s) => s.id === e.id)!.title));
      }
    }
  });

  test.each([
    ["every body holds the words typed", -1],
    ["the first body stops holding them", 0],
    ["a body in the second part stops holding them", RANKING_PART + 3],
    ["the last body stops holding them", 2 * RANKING_PART + 6],
  ])("typing on over %s ranks as without the kept queries, at once and in parts", (_, stops) => {
    const library = deepFreeze(
      Array.from({ length: 2 * RANKING_PART + 7 }, (_, i) =>
        snip({ title: `${i}`, text: i === stops ? "deploy scribble now" : `${"word ".repeat(i % 5)}deploy script now`, uses: i % 3 }),
      ),
    );
    const ids = (entries: { s: Snippet; indices: number[] | null }[]) => entries.map((e) => ({ id: e.s.id, indices: e.indices }));
    // Typed a key at a time, every other key ranked in parts.
    let query = "";
    for (const key of "deploy script now") {
      query += key;
      const ranking = startRanking(query, library);
      if (query.length % 2 === 1) while (!ranking.step());
      expect(ids(ranking.finish()), query).toEqual(reference(query, library));
    }
  });

  test.each([
    ["small whole numbers", (i: number) => i % 7],
    ["counts too large to share one sort key", (i: number) => (i % 3) * 2 ** 45],
    ["fractions", (i: number) => (i % 4) / 2],
  ])("equal scores are ordered by uses, then library order, with use counts of %s", (_, usesOf) => {
    const library = deepFreeze(Array.from({ length: 60 }, (_, i) => snip({ title: `note ${i % 5}`, text: "a body", uses: usesOf(i) })));
    for (const query of ["note", "no 3", "body"]) {
      expect(rankSnippets(query, library).map((e) => e.s.id), query).toEqual(reference(query, library).map((e) => e.id));
    }
  });

  test("keystrokes before, during and after a warm-up of the list rank it as without one", () => {
    const library = deepFreeze(generate(2500, 25));
    // Typed a key at a time: the warm-up's own queries, ones that extend them, and a
    // filter term.
    const typed = ["th", "the s", "t", "e", "a #review", "re"];
    const check = (): void => {
      for (const line of typed) {
        for (let end = 1; end <= line.length; end++) {
          const query = line.slice(0, end);
          const got = rankSnippets(query, library).map((e) => ({ id: e.s.id, indices: e.indices }));
          expect(got, query).toEqual(reference(query, library));
        }
      }
    };
    const warm = warmUpRanking(library);
    const noTimeLeft = { timeRemaining: () => 0 };
    // Ranking queries between steps at the start, midway and at the end.
    check();
    let steps = 0;
    const after = new Set([1, 12, 40]);
    while (!warm.step(noTimeLeft)) if (after.has(++steps)) check();
    expect(steps).toBeGreaterThan(40);
    check();
  });

  test("rankings done a part at a time, some dropped midway for a longer or shorter query, rank as at once", () => {
    const library = deepFreeze(generate(2 * RANKING_PART + 300, 31));
    const ids = (entries: { s: Snippet; indices: number[] | null }[]) => entries.map((e) => ({ id: e.s.id, indices: e.indices }));
    // Each line typed a key at a time: every key starts a ranking, the one before is
    // dropped after `steps` parts (a burst), and the line's last one is done in parts.
    for (const [line, steps] of [["the s", 1], ["thesec", 2], ["#review a", 0]] as const) {
      let query = "";
      let ranking = startRanking("", library);
      for (const key of line) {
        for (let i = 0; i < steps; i++) ranking.step();
        query = key === "\b" ? query.slice(0, -1) : query + key;
        ranking = startRanking(query, library);
      }
      let parts = 1;
      while (!ranking.step()) parts++;
      expect(parts, line).toBeGreaterThan(1);
      expect(ids(ranking.finish()), line).toEqual(reference(query, library));
      // What the finished ranking left for the next keys keeps them right.
      expect(ids(rankSnippets(`${query}e`, library)), line).toEqual(reference(`${query}e`, library));
    }
  });

  test("on generated libraries and queries, run twice (cold and warm)", () => {
    const rand = seeded(2105);
    const vocab = ["deploy", "Script", "déjà", "İzmir", "ab", "a-b", "x_y", "Step 9", "Step 10", "😀", "b", "sec", "security", "the"];
    const pick = (): string => vocab[Math.floor(rand() * vocab.length)]!;
    const words = (n: number): string => Array.from({ length: n }, pick).join(rand() < 0.2 ? "\n" : " ");
    for (let round = 0; round < 20; round++) {
      const library = deepFreeze(
        Array.from({ length: 40 }, (_, i) => ({
          id: `r${round}-${i}`,
          title: rand() < 0.05 ? "New prompt" : words(1 + Math.floor(rand() * 3)),
          text: rand() < 0.1 ? "" : words(Math.floor(rand() * 30)),
          tags: Array.from({ length: Math.floor(rand() * 3) }, pick),
          pack: rand() < 0.5 ? "Work" : "",
          uses: Math.floor(rand() * 3),
          pinned: rand() < 0.1,
          pinnedAt: Math.floor(rand() * 3),
        })),
      );
      for (const query of ["", words(1), words(2), `${words(2)} #s`, "ploy scr", "a b", "sec the", "@work"]) {
        const expected = reference(query, library);
        for (let pass = 0; pass < 2; pass++) {
          expect(rankSnippets(query, library).map((e) => ({ id: e.s.id, indices: e.indices }))).toEqual(expected);
        }
      }
    }
  });
});
