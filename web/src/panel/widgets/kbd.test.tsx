// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, test } from "vitest";
import { KeyCombo, isEnterKey } from "./kbd";

afterEach(cleanup);

describe("KeyCombo", () => {
  test.each([
    ["Ctrl+1", ["Ctrl", "1"]],
    ["Ctrl ↵", ["Ctrl", "↵"]],
    ["Ctrl+Shift+N", ["Ctrl", "Shift", "N"]],
    ["Esc", ["Esc"]],
    ["", []],
    // The plus sign is the separator, so a plus key is lost.
    ["Ctrl++", ["Ctrl"]],
  ])("%j shows %j", (combo, caps) => {
    const { container } = render(<KeyCombo combo={combo} />);
    expect([...container.querySelectorAll("kbd[data-slot=kbd]")].map((k) => k.textContent)).toEqual(caps);
  });
});

describe("isEnterKey", () => {
  test.each([
    [{ key: "Enter" }, true],
    [{ key: "Enter", isComposing: true }, false],
    [{ key: "Enter", nativeEvent: { isComposing: true } }, false],
    // WebKit's Enter that ends a composition.
    [{ key: "Enter", keyCode: 229 }, false],
    [{ key: "a" }, false],
  ])("%j", (event, enter) => expect(isEnterKey(event)).toBe(enter));
});
