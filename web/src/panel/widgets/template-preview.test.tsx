// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, test } from "vitest";
import type { TemplatePreviewProps } from "./template-preview";
import { TemplatePreview } from "./template-preview";

afterEach(cleanup);

// The rendered text, with each line break as "\n".
function shown(props: TemplatePreviewProps): { text: string; root: HTMLElement } {
  const { container } = render(<TemplatePreview {...props} />);
  for (const br of container.querySelectorAll("br")) br.replaceWith("\n");
  return { text: container.textContent ?? "", root: container };
}

describe("TemplatePreview with {clipboard}", () => {
  test.each([
    ["two lines", "first\nlast", "Sum: first\nlast!"],
    ["five lines", "first\n2\n3\n4\nlast", "Sum: first\n⋯ 3 lines ⋯\nlast!"],
    ["one between", "first\n\nlast", "Sum: first\n⋯ 1 line ⋯\nlast!"],
    ["blank lines around one line", "\n  only  \n\n", "Sum: only2 lines!"],
    ["an empty clipboard", "", "Sum: (clipboard is empty)!"],
  ])("%s", (_, clipboard, expected) => {
    const { text, root } = shown({ text: "Sum: {clipboard}!", clipboard });
    expect(text).toBe(expected);
    expect(root.querySelector("[data-clip]")?.getAttribute("title")).toBe("The clipboard as it is now");
  });

  test("an unknown clipboard shows the built-in chip", () => {
    const { text, root } = shown({ text: "Sum: {clipboard}", clipboard: null });
    expect(text).toBe("Sum: clipboard");
    expect(root.querySelector("[data-clip]")).toBeNull();
  });

  test("hidden characters are flagged; a two-ended block leaves the line count to its middle", () => {
    const { text } = shown({ text: "{clipboard}", clipboard: "a\u202E\nb\nc" });
    expect(text).toBe("a⟨RLO⟩\n⋯ 1 line ⋯\nchidden text");
  });

  test("a one-line clipboard with control characters shows them as marks", () => {
    expect(shown({ text: "{clipboard}", clipboard: "a\u0000b" }).text).toBe("a⟨NUL⟩bhidden text");
  });
});

describe("TemplatePreview of other placeholders", () => {
  const fifty = "abcdefghij".repeat(5);
  test.each<[string, TemplatePreviewProps, string]>([
    ["a long saved value is cut at 40", { text: "{{tone}}", configValues: { tone: fifty } }, `${fifty.slice(0, 40)}…`],
    ["a saved value is one line", { text: "{{tone}}", configValues: { tone: "a \n\t b" } }, "a b"],
    ["an unset saved value", { text: "{{tone}}", configValues: { tone: "" } }, "tone — config (unset)"],
    ["a name that breaks the rule", { text: "{Name}", configValues: {} }, "Name — not a field"],
    ["an empty field", { text: "About {topic}." }, "About topic — fill-in."],
    ["a typed field", { text: "About {topic}.", fieldValues: { topic: "cats" } }, "About cats."],
    ["a typed empty field", { text: "{topic}", fieldValues: { topic: "" } }, "topic — fill-in"],
    ["a typed control character", { text: "{topic}", fieldValues: { topic: "a\u202Eb" } }, "a⟨RLO⟩b"],
    // Typed values are own entries only.
    ["a field named constructor", { text: "{constructor}", fieldValues: {} }, "constructor — fill-in"],
    ["date and time", { text: "{date} {time}" }, "date time"],
    ["digits are text", { text: "a{1}b" }, "a{1}b"],
  ])("%s", (_, props, expected) => {
    expect(shown(props).text).toBe(expected);
  });

  test("a typed field names itself in its tip", () => {
    const { root } = shown({ text: "{topic}", fieldValues: { topic: "cats" } });
    expect(root.querySelector("[title]")?.getAttribute("title")).toBe("topic, as filled in");
  });
});
