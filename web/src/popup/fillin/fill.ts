// The fill-in form's words: its verb, its button and how many fields are still empty.
import { plural } from "../../core/settings";
import { trim } from "../../core/text";

export interface FillForm {
  promptId: string;
  title: string;
  autoEnter: boolean;
  // The prompt's text with its saved values in and its unset saved parameters as fields.
  base: string;
  fields: readonly string[];
  // The fields that are saved parameters of the prompt's own text.
  configFields: ReadonlySet<string>;
  configValues: Readonly<Record<string, string>> | undefined;
  paste: boolean;
}

export function emptyCount(form: FillForm, values: Readonly<Record<string, string>>): number {
  return form.fields.filter((f) => trim(values[f] ?? "") === "").length;
}

// "paste and enter", "paste" or "copy": what sending the form does.
export function fillVerb(form: FillForm): string {
  return form.paste ? (form.autoEnter ? "paste and enter" : "paste") : "copy";
}

export function fillButtonLabel(form: FillForm, empty: number): string {
  const verb = form.paste ? "Paste" : "Copy";
  return empty > 0 ? `${verb} with ${plural(empty, "field")} empty` : verb;
}
