// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, expect, test } from "vitest";
import { PackSwatch } from "./pack-looks";

afterEach(cleanup);

test.each([
  ["green", "var(--success)"],
  ["purple", "var(--param-config)"],
  ["teal", null],
  ["", null],
  [null, null],
])("PackSwatch(%j) is drawn in %j", (color, fill) => {
  const { container } = render(<PackSwatch color={color} />);
  const dot = container.querySelector<HTMLElement>("[data-swatch]");
  expect(dot?.style.backgroundColor ?? null).toBe(fill);
  if (dot) expect(dot.getAttribute("data-swatch")).toBe(color);
});
