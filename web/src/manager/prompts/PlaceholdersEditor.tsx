// The placeholders the text uses, as chips that explain and remove them, a button
// for another numbered copy of a field, the insert menu, and a value field for every
// saved parameter.
import { Plus } from "lucide-react";
import { nextCopyName } from "../../core/template";
import { cn } from "../../panel/cn";
import { Chip } from "../../panel/widgets";
import { placeholderToken, placeholderUses } from "./editModel";
import { InsertMenu } from "./InsertMenu";

export interface PlaceholdersEditorProps {
  // The text the chips are worked out from: for a long text, the text at the last
  // pause in the typing, and then `pending` is set until the text settles.
  text: string;
  pending: boolean;
  // The text as it is now: what the chips' actions work on.
  currentText: () => string;
  configValues: Readonly<Record<string, string>>;
  // Takes every {name} and {{name}} out of the text as it is now.
  onRemove: (name: string) => void;
  onValue: (name: string, value: string) => void;
  onInsert: (token: string) => void;
}

export function PlaceholdersEditor({
  text,
  pending,
  currentText,
  configValues,
  onRemove: remove,
  onValue,
  onInsert,
}: PlaceholdersEditorProps) {
  const uses = placeholderUses(text);
  const params = uses.filter((u) => u.kind === "config");

  return (
    <section className="flex flex-col gap-2" aria-busy={pending}>
      {/* Inline: a note too long for the line wraps under the name, not beside it, in
          lines of even length rather than leaving its last word alone on one. */}
      <h2 className="text-balance">
        <span className="section-label">Placeholders</span>{" "}
        <span className="text-xs text-muted-foreground">· filled in, or asked for, when it pastes</span>
      </h2>
      {/* Faded while they are still those of the text at the last pause. */}
      <div className={cn("flex flex-wrap items-center gap-1.5", pending && "opacity-60")}>
        {uses
          .filter((u) => u.kind !== "config")
          .map((u) => {
            const token = placeholderToken(u.kind, u.name);
            if (u.kind === "builtin") {
              return (
                <Chip
                  key={token}
                  tone="builtin"
                  size="md"
                  title={`${token} is filled in when pasting`}
                  removeLabel={`Remove ${token} from the text`}
                  onRemove={() => remove(u.name)}
                >
                  {token}
                </Chip>
              );
            }
            const copy = nextCopyName(u.name, text);
            // The copy is always the base name and "_" with a number.
            const base = copy.slice(0, copy.lastIndexOf("_"));
            return (
              <span key={token} className="inline-flex items-center gap-0.5">
                <Chip
                  tone="field"
                  size="md"
                  title={`${token} asks for a value before pasting`}
                  removeLabel={`Remove ${token} from the text`}
                  onRemove={() => remove(u.name)}
                >
                  {token}
                </Chip>
                <button
                  type="button"
                  aria-label={`Insert {${copy}}`}
                  title={`Insert {${copy}}: another {${base}} with its own value (writing ${token} again reuses the same one)`}
                  onClick={() => onInsert(`{${nextCopyName(u.name, currentText())}}`)}
                  className="inline-flex size-5 cursor-pointer items-center justify-center rounded-sm text-param-field hover:bg-param-field-bg"
                >
                  <Plus aria-hidden className="size-3" />
                </button>
              </span>
            );
          })}
        <InsertMenu currentText={currentText} onInsert={onInsert} />
      </div>
      {params.length > 0 && (
        <div className="flex flex-col gap-1.5">
          {params.map((p) => {
            const token = placeholderToken("config", p.name);
            return (
              <div key={token} className="flex items-center gap-2">
                <Chip
                  tone="config"
                  size="md"
                  title={`${token} pastes the value saved here without asking`}
                  removeLabel={`Remove ${token} from the text`}
                  onRemove={() => remove(p.name)}
                >
                  {token}
                </Chip>
                <input
                  value={Object.hasOwn(configValues, p.name) ? (configValues[p.name] ?? "") : ""}
                  placeholder="(unset — will ask as a fill-in field)"
                  aria-label={`Value for ${token}`}
                  dir="auto"
                  onChange={(e) => onValue(p.name, e.target.value)}
                  className="h-7 min-w-0 flex-1 rounded-md border border-input bg-background px-2 text-ui text-foreground outline-none placeholder:text-muted-foreground focus:border-focus"
                />
              </div>
            );
          })}
        </div>
      )}
    </section>
  );
}
