import { describe, expect, test } from "vitest";
import { generate } from "./benchLibrary";
import { rankSnippets } from "./rank";
import { listIndex, prepareListIndex } from "./searchIndex";

describe("prepareListIndex", () => {
  const noTimeLeft = { timeRemaining: () => 0 };

  test("advances one slice per step when no time is left, and then leaves nothing to build", () => {
    const library = generate(300, 41);
    const prep = prepareListIndex(library);
    let steps = 1;
    while (!prep.step(noTimeLeft)) steps++;
    expect(steps).toBe(Math.ceil(300 / 32));
    expect(prep.step(noTimeLeft)).toBe(true);

    const { items, builtChars } = listIndex(library);
    expect(builtChars).toBe(0);
    for (const m of items) {
      expect(m.titleIx.mask).not.toBeNull();
      expect(m.tagsIx.mask).not.toBeNull();
      expect(m.bodyIx.sketch).not.toBeNull();
    }
  });

  test("takes every slice the deadline allows in one step", () => {
    const library = generate(100, 42);
    let looks = 0;
    expect(prepareListIndex(library).step({ timeRemaining: () => (++looks < 3 ? 5 : 0) })).toBe(false);
    expect(looks).toBe(3); // three slices of 32, looked at after each
    expect(prepareListIndex([]).step(noTimeLeft)).toBe(true);
  });

  test("changes no ranking, also when the list is ranked halfway through", () => {
    const library = generate(200, 43);
    const fresh = () => structuredClone(library);
    const queries = ["deploy script", "secu", "the a", "review #tag", "zzz"];
    const expected = queries.map((q) => rankSnippets(q, fresh()).map((e) => [e.s.id, e.indices]));

    const prepared = fresh();
    const prep = prepareListIndex(prepared);
    prep.step(noTimeLeft);
    expect(rankSnippets(queries[0], prepared).map((e) => [e.s.id, e.indices])).toEqual(expected[0]);
    while (!prep.step(noTimeLeft));
    queries.forEach((q, i) => expect(rankSnippets(q, prepared).map((e) => [e.s.id, e.indices])).toEqual(expected[i]));
  });
});
