import { expect, test } from "vitest";
import { requiredInputs } from "../../core/template";
import { copiedMessage } from "./copyPrompt";

test.each([
  ["  Review  ", "Plain text", 'Copied "Review"'],
  ["", "Plain text", "Copied the prompt"],
  // an unset saved parameter becomes a field to fill in, like the field itself
  ["Ask", "{{tone}} and {topic}", 'Copied "Ask"; fill in 2 fields where you paste it'],
  ["Ask", "{{tone}} {clipboard} {date}", 'Copied "Ask"; fill in 1 field where you paste it'],
])("%j with %j", (title, text, message) => {
  expect(copiedMessage(title, requiredInputs({ text }).length)).toBe(message);
});
