// @vitest-environment jsdom
import { act } from "react";
import { describe, expect, test, vi } from "vitest";
import { generate } from "../../core/benchLibrary";
import { rankSnippets } from "../../core/rank";
import { listIndex, prepareListIndex, type ListPreparation } from "../../core/searchIndex";
import { deepFreeze } from "../../core/testkit";
import { prepareSearch } from "./warmUp";

const noTimeLeft = { timeRemaining: () => 0 };

function stepsToEnd(prep: ListPreparation, between: () => void = () => {}): number {
  let steps = 1;
  while (!prep.step(noTimeLeft)) {
    between();
    steps++;
  }
  return steps;
}

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe("prepareSearch", () => {
  test("prepares the index of each library, and warms the ranking and the list's drawing once in the page", async () => {
    const first = deepFreeze(generate(600, 31));
    // Keystrokes between the steps see the list they would see without the work.
    const expected = rankSnippets("th", deepFreeze(generate(600, 31))).map((e) => e.s.id);
    const created = vi.spyOn(document, "createElement");
    let firstSteps = 0;
    await act(() => {
      firstSteps = stepsToEnd(prepareSearch(first), () => expect(rankSnippets("th", first).map((e) => e.s.id)).toEqual(expected));
    });
    expect(listIndex(first).builtChars).toBe(0);
    // The list was drawn (its rows made), and nothing of it is in the document.
    expect(created.mock.results.some((r) => (r.value as HTMLElement).getAttribute?.("role") === "option")).toBe(true);
    expect(document.body.innerHTML).toBe("");
    created.mockRestore();

    // The next library: its index alone.
    const second = deepFreeze(generate(600, 32));
    const indexOnly = stepsToEnd(prepareListIndex(deepFreeze(generate(600, 33))));
    expect(stepsToEnd(prepareSearch(second))).toBe(indexOnly);
    expect(listIndex(second).builtChars).toBe(0);
    expect(firstSteps).toBeGreaterThan(indexOnly);
  });
});
