// Copying a prompt from the manager (the editor's Copy button, a card's copy button,
// Ctrl+C on a card): the text expanded as far as the page can, with the user's own
// clipboard in place of {clipboard}, and fill-in fields left for the user to type.
import { plural } from "../../core/settings";
import { expandPromptForCopy, requiredInputs, type TemplatePrompt } from "../../core/template";
import { trim } from "../../core/text";
import { invoke } from "../../panel/bridge";
import { errorText } from "../store/library";
import { showError, showSuccess } from "../store/toasts";

export interface CopiedPrompt extends TemplatePrompt {
  title: string;
}

export function copiedMessage(title: string, fields: number): string {
  const t = trim(title);
  const name = t === "" ? "the prompt" : `"${t}"`;
  return fields > 0 ? `Copied ${name}; fill in ${plural(fields, "field")} where you paste it` : `Copied ${name}`;
}

/** The user's clipboard text; rejects when the read fails. */
export async function readClipboardText(): Promise<string> {
  const text = await invoke<unknown>("get_clipboard_text");
  return typeof text === "string" ? text : "";
}

/** The user's clipboard text; "" when it cannot be read. */
export function readClipboard(): Promise<string> {
  return readClipboardText().catch(() => "");
}

/** Resolves true when the text reached the clipboard. */
export async function copyPrompt(prompt: CopiedPrompt): Promise<boolean> {
  const clipboard = await readClipboard();
  try {
    await invoke("set_clipboard_text", { text: expandPromptForCopy(prompt, clipboard) });
  } catch (error) {
    showError(`Couldn't copy: ${errorText(error)}`);
    return false;
  }
  showSuccess(copiedMessage(prompt.title, requiredInputs(prompt).length));
  return true;
}
