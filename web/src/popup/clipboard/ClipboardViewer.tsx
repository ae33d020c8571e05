// The whole clipboard in a floating panel: numbered lines in monospace type, with the
// characters that do not show drawn as named marks.
import { Fragment, useLayoutEffect, type RefObject } from "react";
import { clipboardLines, indentColumns } from "../../core/clipboard";
import { cutUnits } from "../../core/text";

export interface ViewerPlace {
  top: number;
  left: number;
  width: number;
  maxHeight: number;
}

export interface ClipboardViewerProps {
  clipboard: string;
  place: ViewerPlace;
  viewerRef: RefObject<HTMLDivElement | null>;
  onScrollChange(): void;
}

// A line longer than this is cut where it is drawn (the paste keeps it whole): one
// enormous line would otherwise stall every layout of the viewer.
export const DRAWN_LINE_LIMIT = 2000;

function drawn(line: string): string {
  return line.length > DRAWN_LINE_LIMIT ? `${cutUnits(line, DRAWN_LINE_LIMIT)}…` : line;
}

// A mark such as ⟨ESC⟩ or ⟨U+200B⟩, drawn in the warning colour.
const MARK = /(⟨[^⟩]*⟩)/u;

function Marked({ line }: { line: string }) {
  const parts = line.split(MARK);
  return (
    <>
      {parts.map((part, i) =>
        i % 2 === 1 ? (
          <span key={i} className="text-warn">
            {part}
          </span>
        ) : (
          <Fragment key={i}>{part}</Fragment>
        ),
      )}
    </>
  );
}

export function ClipboardViewer({ clipboard, place, viewerRef, onScrollChange }: ClipboardViewerProps) {
  const { lines, total } = clipboardLines(clipboard);
  // Whether the content scrolls decides the footer's hints.
  useLayoutEffect(onScrollChange);
  const numbered = lines.length >= 2;
  const gutter = String(lines.length).length;
  return (
    <div
      role="region"
      aria-label="Clipboard"
      data-viewer=""
      className="fixed z-10 flex flex-col rounded-md border border-border bg-popover shadow-[var(--shadow-pop)]"
      style={{ top: place.top, left: place.left, width: place.width, maxHeight: place.maxHeight }}
    >
      <div ref={viewerRef} className="min-h-0 flex-1 overflow-auto p-2 font-mono text-xs leading-4 [tab-size:4]" onScroll={onScrollChange}>
        {lines.map((line, i) => {
          const indent = indentColumns(line);
          return (
            <div key={i} className="flex">
              {numbered && (
                <span aria-hidden className="shrink-0 select-none pe-2 text-right text-muted-foreground" style={{ width: `${gutter + 1}ch` }}>
                  {i + 1}
                </span>
              )}
              <bdi
                dir="auto"
                className="min-h-4 min-w-0 flex-1 whitespace-pre-wrap break-words"
                style={indent > 0 ? { paddingInlineStart: `${indent}ch`, textIndent: `-${indent}ch` } : undefined}
              >
                <Marked line={drawn(line)} />
              </bdi>
            </div>
          );
        })}
      </div>
      {total > lines.length && (
        <div className="border-t border-border px-2 py-1 text-micro text-muted-foreground">
          {`First ${lines.length} of ${total} lines shown; all of them paste`}
        </div>
      )}
    </div>
  );
}
