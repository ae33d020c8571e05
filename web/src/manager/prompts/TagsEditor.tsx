// The editor's tags: one chip per tag and an input that adds comma-separated tags,
// normalised, with the library's other tags as suggestions.
import { useId, useState } from "react";
import { isEnterKey, TagChip } from "../../panel/widgets";
import { useManager } from "../store/context";
import { showSuccess } from "../store/toasts";
import { addTags } from "./editModel";

export function TagsEditor({ tags, onTags }: { tags: readonly string[]; onTags: (tags: string[]) => void }) {
  const { allTags } = useManager();
  const [typed, setTyped] = useState("");
  const listId = useId();
  const suggestions = allTags.filter((t) => !tags.includes(t));

  const add = () => {
    const result = addTags(tags, typed);
    setTyped("");
    if (result.added.length === 0) return;
    onTags(result.tags);
    if (result.reshaped) showSuccess(`Added ${result.added.map((t) => `#${t}`).join(", ")}`);
  };

  return (
    <section className="flex flex-col gap-2">
      {/* Inline: a note too long for the line wraps under the name, not beside it, in
          lines of even length rather than leaving its last word alone on one. */}
      <h2 className="text-balance">
        <span className="section-label">Tags</span>{" "}
        <span className="text-xs text-muted-foreground">· #tag narrows the popup's list</span>
      </h2>
      <div className="flex flex-wrap items-center gap-1.5">
        {tags.map((tag) => (
          <TagChip key={tag} tag={tag} size="md" title={`#${tag}`} onRemove={() => onTags(tags.filter((t) => t !== tag))} />
        ))}
        <input
          value={typed}
          placeholder="+ tag…"
          aria-label="Add a tag"
          list={listId}
          onChange={(e) => setTyped(e.target.value)}
          onKeyDown={(e) => {
            if (!isEnterKey(e)) return;
            e.preventDefault();
            add();
          }}
          className="h-6 w-28 rounded-sm bg-transparent px-1.5 text-ui text-foreground outline-none placeholder:text-muted-foreground focus:bg-secondary"
        />
        <datalist id={listId}>
          {suggestions.map((t) => (
            <option key={t} value={t} />
          ))}
        </datalist>
      </div>
    </section>
  );
}
