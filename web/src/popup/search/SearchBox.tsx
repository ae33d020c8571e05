// The search box: the focus lives here while the list is shown; the list follows
// the keys typed into it.
import type { KeyboardEvent, RefObject } from "react";
import { Search } from "lucide-react";
import { ClearButton, searchBoxClass } from "../../panel/widgets";

export interface SearchBoxProps {
  query: string;
  inputRef: RefObject<HTMLInputElement | null>;
  activeRow: string | undefined;
  onQuery(q: string): void;
  onKeyDown?(e: KeyboardEvent<HTMLInputElement>): void;
  // While a panel stands over the list: the focus stays here, but nothing types into
  // it, an input method's text included.
  readOnly?: boolean;
}

export const SEARCH_PLACEHOLDER = "Search  #tag @pack >group";

export function SearchBox({ query, inputRef, activeRow, onQuery, onKeyDown, readOnly }: SearchBoxProps) {
  return (
    <div className={searchBoxClass("mx-2 mt-2")}>
      <Search aria-hidden className="size-4 shrink-0 text-muted-foreground" />
      <input
        ref={inputRef}
        role="combobox"
        aria-expanded
        aria-controls="prompt-list"
        aria-activedescendant={activeRow}
        aria-autocomplete="list"
        aria-label="Search prompts"
        placeholder={SEARCH_PLACEHOLDER}
        spellCheck={false}
        autoComplete="off"
        autoCorrect="off"
        autoCapitalize="off"
        dir="auto"
        className="min-w-0 flex-1 bg-transparent text-ui text-foreground outline-none placeholder:text-muted-foreground"
        value={query}
        readOnly={readOnly}
        onChange={(e) => onQuery(e.target.value)}
        onKeyDown={onKeyDown}
      />
      {query !== "" && (
        <ClearButton
          label="Clear search"
          title="Clear search"
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => {
            onQuery("");
            inputRef.current?.focus();
          }}
        />
      )}
    </div>
  );
}
