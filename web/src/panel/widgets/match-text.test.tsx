// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, expect, test } from "vitest";
import { MatchText } from "./match-text";

afterEach(cleanup);

test.each([
  ["Review code", [0, 1, 2], ["Rev"]],
  ["Review code", [0, 7, 8], ["R", "co"]],
  ["Review code", [], []],
  ["Review code", null, []],
  // A hit on either half of a surrogate pair marks the whole character.
  ["a😀b", [2], ["😀"]],
])("MatchText(%j, %j) marks %j", (text, indices, hits) => {
  const { container } = render(<MatchText text={text} indices={indices} />);
  expect(container.textContent).toBe(text);
  expect([...container.querySelectorAll("[data-match]")].map((el) => el.textContent)).toEqual(hits);
});
