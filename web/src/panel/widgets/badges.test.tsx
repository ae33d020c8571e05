// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, test } from "vitest";
import { AsksBadge, ClipboardBadges } from "./badges";

afterEach(cleanup);

describe("AsksBadge", () => {
  test.each([
    [["topic"], "{1}", "Asks for 1 value before pasting", "Asks for 1 value before pasting: topic"],
    [["a", "b"], "{2}", "Asks for 2 values before pasting", "Asks for 2 values before pasting: a, b"],
  ])("%j", (inputs, text, name, tip) => {
    render(<AsksBadge inputs={inputs} id="asks-1" />);
    const badge = screen.getByLabelText(name);
    expect(badge.textContent).toBe(text);
    expect(badge.getAttribute("title")).toBe(tip);
    expect(badge.id).toBe("asks-1");
  });

  test("renders nothing without inputs", () => {
    const { container } = render(<AsksBadge inputs={[]} />);
    expect(container.innerHTML).toBe("");
  });
});

describe("ClipboardBadges", () => {
  const badges = (clipboard: string | null, lines?: boolean) => {
    const { container } = render(<ClipboardBadges clipboard={clipboard} lines={lines} />);
    return [...container.children].map((el) => [el.textContent, el.getAttribute("title")]);
  };

  test.each([
    ["one line", undefined, []],
    ["", undefined, []],
    [null, undefined, []],
    ["a\nb\nc\n", undefined, [["3 lines", "The clipboard has 3 lines; the preview shows them as one"]]],
    ["a\nb\nc", false, []],
    [
      "left\u202Eright",
      undefined,
      [["hidden text", "The clipboard holds 1 direction control: they don't show here, but the paste delivers them"]],
    ],
    [
      "a\u200B\nb",
      undefined,
      [
        ["hidden text", "The clipboard holds 1 invisible character: they don't show here, but the paste delivers them"],
        ["2 lines", "The clipboard has 2 lines; the preview shows them as one"],
      ],
    ],
  ])("%j (lines %j)", (clipboard, lines, expected) => {
    expect(badges(clipboard, lines)).toEqual(expected);
  });
});
