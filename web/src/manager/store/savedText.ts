// The arguments of save_snippets as JSON text, written from pieces: each prompt's text
// is kept beside its object for as long as the object lives, so a save after one edit
// writes one prompt and joins the others' texts. A prompt is never changed in place
// (every change makes a new object, see library.ts), which is what makes a kept text
// its object's text; the whole is byte for byte JSON.stringify({ snippets, baseRevision }).
import type { Snippet } from "../../core";

const kept = new WeakMap<Snippet, string>();

function promptText(prompt: Snippet): string {
  // JSON.stringify writes null for what is no object in a list.
  if (typeof prompt !== "object" || prompt === null) return JSON.stringify(prompt) ?? "null";
  let text = kept.get(prompt);
  if (text === undefined) {
    text = JSON.stringify(prompt);
    kept.set(prompt, text);
  }
  return text;
}

/** The pieces whose concatenation is JSON.stringify({ snippets, baseRevision }). */
export function saveArgsText(snippets: readonly Snippet[], baseRevision: number | undefined): string[] {
  const pieces = ['{"snippets":['];
  for (let i = 0; i < snippets.length; i++) {
    if (i > 0) pieces.push(",");
    pieces.push(promptText(snippets[i]!));
  }
  pieces.push(baseRevision === undefined ? "]}" : `],"baseRevision":${JSON.stringify(baseRevision)}}`);
  return pieces;
}
