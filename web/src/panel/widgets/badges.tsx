import type { ComponentProps } from "react";
import { clipboardFacts } from "../../core/clipboard";
import { describeHidden } from "../../core/hidden";
import { plural } from "../../core/settings";
import { cn } from "../cn";
import { Chip } from "./chip";

export interface AsksBadgeProps {
  // The names of the fill-in values the prompt asks for.
  inputs: readonly string[];
  // Lets a row name the badge as its description.
  id?: string | undefined;
}

export function AsksBadge({ inputs, id }: AsksBadgeProps) {
  if (inputs.length === 0) return null;
  const label = `Asks for ${plural(inputs.length, "value")} before pasting`;
  return (
    <Chip tone="field" className="tabular-nums" id={id} aria-label={label} title={`${label}: ${inputs.join(", ")}`}>
      {`{${inputs.length}}`}
    </Chip>
  );
}

export function CountText({ className, ...props }: ComponentProps<"span">) {
  return <span className={cn("shrink-0 text-xs font-normal tabular-nums text-muted-foreground", className)} {...props} />;
}

export interface ClipboardBadgesProps {
  clipboard: string | null | undefined;
  lines?: boolean | undefined;
}

// What the one-line view of the clipboard hides: characters that do not show, and
// line breaks.
export function ClipboardBadges({ clipboard, lines = true }: ClipboardBadgesProps) {
  const facts = clipboard ? clipboardFacts(clipboard) : null;
  const hidden = facts?.hidden ?? [];
  const count = lines && facts ? facts.lines : 0;
  if (hidden.length === 0 && count < 2) return null;
  const lineWords = plural(count, "line");
  return (
    <>
      {hidden.length > 0 && (
        <Chip
          tone="warn"
          size="inline"
          className="ms-1"
          title={`The clipboard holds ${describeHidden(hidden)}: they don't show here, but the paste delivers them`}
        >
          hidden text
        </Chip>
      )}
      {count >= 2 && (
        <Chip
          tone="muted"
          size="inline"
          className="ms-1 tabular-nums"
          title={`The clipboard has ${lineWords}; the preview shows them as one`}
        >
          {lineWords}
        </Chip>
      )}
    </>
  );
}
