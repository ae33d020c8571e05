// Release notes as display blocks: headings, flat bullet items and paragraphs, with
// links, code marks and emphasis reduced to their text.
import { WS_CLASS, isWhitespace, trim, trimEnd } from "./text";

export interface NotesBlock {
  kind: "heading" | "item" | "text";
  text: string;
}

const HEADING = new RegExp(`^#{1,6}[${WS_CLASS}]+(.*)$`, "s");
const BULLET = new RegExp(`^[-*][${WS_CLASS}]+(.*)$`, "s");

function plainText(text: string): string {
  return trim(
    text
      .replace(/\[([^\]]*)\]\([^)]*\)/g, (_m, label: string) => label)
      .replace(/`([^`]*)`/g, (_m, code: string) => code)
      .replace(/\*\*(.+?)\*\*/g, (_m, bold: string) => bold)
      .replace(/\*(.+?)\*/g, (_m, em: string) => em),
  );
}

export function releaseNotesBlocks(text?: string | null): NotesBlock[] {
  const blocks: NotesBlock[] = [];
  let paragraph: string[] | null = null;
  let item: string | null = null;
  const closeParagraph = (): void => {
    if (paragraph) blocks.push({ kind: "text", text: plainText(paragraph.join(" ")) });
    paragraph = null;
  };
  const closeItem = (): void => {
    if (item !== null) blocks.push({ kind: "item", text: plainText(item) });
    item = null;
  };
  for (const line of (text ?? "").replace(/\r\n/g, "\n").split("\n")) {
    const t = trimEnd(line);
    const s = trim(t);
    let m: RegExpExecArray | null;
    if (s === "") {
      closeParagraph();
      closeItem();
    } else if ((m = HEADING.exec(s))) {
      closeParagraph();
      closeItem();
      blocks.push({ kind: "heading", text: plainText(m[1]!) });
    } else if ((m = BULLET.exec(s))) {
      closeParagraph();
      closeItem();
      item = m[1]!;
    } else if (item !== null && isWhitespace(t[0]!)) {
      item += ` ${s}`;
    } else {
      closeItem();
      (paragraph ??= []).push(s);
    }
  }
  closeParagraph();
  closeItem();
  return blocks;
}
