import { Fragment, type ReactNode } from "react";
import { clipboardEnds, clipboardPreview } from "../../core/clipboard";
import { revealControls } from "../../core/hidden";
import { plural } from "../../core/settings";
import { configValue, tokenize, type TemplateToken } from "../../core/template";
import { collapseWhitespace, cutUnits, ownValue } from "../../core/text";
import type { ValueMap } from "../../core/types";
import { ClipboardBadges } from "./badges";
import { Chip } from "./chip";

// A saved value is shown on one line and cut here, so a long value does not push
// the rest of the prompt out of the preview.
const SAVED_VALUE_LIMIT = 40;

const CLIPBOARD_TIP = "The clipboard as it is now";

export interface TemplatePreviewProps {
  text: string;
  // The user's clipboard text; null or absent while it is unknown.
  clipboard?: string | null | undefined;
  configValues?: ValueMap | null | undefined;
  fieldValues?: Readonly<Record<string, string>> | null | undefined;
}

function savedValueText(value: string): string {
  const one = collapseWhitespace(value);
  return one.length > SAVED_VALUE_LIMIT ? `${cutUnits(one, SAVED_VALUE_LIMIT)}…` : one;
}

function chipText(token: Exclude<TemplateToken, { type: "text" }>, configValues: ValueMap | null | undefined): string {
  switch (token.type) {
    case "bad":
      return `${token.name} — not a field`;
    case "config": {
      const saved = configValue(configValues, token.name);
      return saved ? savedValueText(saved) : `${token.name} — config (unset)`;
    }
    case "builtin":
      return token.name;
    case "field":
      return `${token.name} — fill-in`;
  }
}

// A value standing in for a placeholder, on the ground of its kind.
function FilledValue({ kind, tip, clip, children }: { kind: "builtin" | "field"; tip: string; clip?: boolean; children: ReactNode }) {
  return (
    <bdi
      title={tip}
      data-clip={clip ? "" : undefined}
      className={
        "rounded-sm px-0.5 text-foreground " + (kind === "builtin" ? "bg-param-builtin-bg" : "bg-param-field-bg")
      }
    >
      {children}
    </bdi>
  );
}

function ClipboardBlock({ clipboard }: { clipboard: string }) {
  const ends = clipboardEnds(clipboard);
  if (!ends) {
    return (
      <>
        <FilledValue kind="builtin" tip={CLIPBOARD_TIP} clip>
          {clipboardPreview(clipboard)}
        </FilledValue>
        <ClipboardBadges clipboard={clipboard} />
      </>
    );
  }
  return (
    <>
      <span
        title={CLIPBOARD_TIP}
        data-clip=""
        className="block rounded-sm bg-param-builtin-bg px-1 font-mono text-xs leading-4 text-foreground"
      >
        {ends.head}
        <br />
        {ends.between > 0 && (
          <>
            <span className="text-muted-foreground">{`⋯ ${plural(ends.between, "line")} ⋯`}</span>
            <br />
          </>
        )}
        {ends.tail}
      </span>
      <ClipboardBadges clipboard={clipboard} lines={false} />
    </>
  );
}

// A prompt's text token by token: plain text as it is, the clipboard and typed
// values where they are known, and a chip for every other placeholder.
export function TemplatePreview({ text, clipboard, configValues, fieldValues }: TemplatePreviewProps) {
  const hasClipboard = typeof clipboard === "string";
  return (
    <>
      {tokenize(text).map((token, i) => {
        if (token.type === "text") return <Fragment key={i}>{token.value}</Fragment>;
        if (token.type === "builtin" && token.name === "clipboard" && hasClipboard) {
          return <ClipboardBlock key={i} clipboard={clipboard} />;
        }
        // Own entries only: a field may be called "constructor".
        const typed = token.type === "field" ? ownValue(fieldValues, token.name) : undefined;
        if (typeof typed === "string" && typed !== "") {
          return (
            <FilledValue key={i} kind="field" tip={`${token.name}, as filled in`}>
              {revealControls(typed)}
            </FilledValue>
          );
        }
        return (
          <Chip key={i} tone={token.type} size="inline">
            {chipText(token, configValues)}
          </Chip>
        );
      })}
    </>
  );
}
