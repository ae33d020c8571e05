// The filter box: a search icon, the scope chip and the field, with the query's terms
// drawn as chips behind the transparent text.
import { useEffect, useRef } from "react";
import { Search } from "lucide-react";
import { tagColor } from "../../core";
import { Chip, ClearButton, cn, searchBoxClass } from "../../panel";
import { useFilterText, type FilterQuery } from "../store/filterQuery";
import { queryPieces, type Scope } from "./model";

export interface FilterBoxProps {
  filter: FilterQuery;
  scope: Scope | null;
  narrow: boolean;
  onQuery(text: string): void;
  onClear(): void;
  onRemoveScope(): void;
}

// The box reads the filter's text itself: a key renders the box alone, and the rows
// when the filter moves their text (see ../store/filterQuery).
export function FilterBox({ filter, scope, narrow, onQuery, onClear, onRemoveScope }: FilterBoxProps) {
  const query = useFilterText(filter);
  const input = useRef<HTMLInputElement>(null);
  const behind = useRef<HTMLDivElement>(null);

  // Ctrl+F anywhere on the page.
  useEffect(() => {
    const onKey = (event: KeyboardEvent): void => {
      if (event.ctrlKey && !event.altKey && !event.shiftKey && event.key.toLowerCase() === "f") {
        event.preventDefault();
        input.current?.focus();
        input.current?.select();
      }
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);

  const scopeName = scope ? (scope.group ?? scope.pack) : "";
  return (
    <div className={searchBoxClass("relative")}>
      <Search aria-hidden className="size-3.5 shrink-0 text-muted-foreground" />
      {scope && (
        <Chip
          tone="primary"
          size="sm"
          title={scope.group !== undefined ? `Searching in ${scope.pack} › ${scope.group}` : `Searching in ${scope.pack}`}
          removeLabel="Search everywhere"
          onRemove={onRemoveScope}
        >
          {"in "}
          <bdi>{scopeName}</bdi>
        </Chip>
      )}
      <div className="relative min-w-0 flex-1">
        <div
          ref={behind}
          aria-hidden
          className="pointer-events-none absolute inset-0 overflow-hidden whitespace-pre text-ui leading-7"
        >
          {queryPieces(query).map((piece, i) =>
            piece.term ? (
              <span
                key={i}
                className={cn("rounded-sm", piece.term !== "#" && "bg-secondary")}
                style={piece.term === "#" ? { backgroundColor: `${tagColor(piece.text.slice(1))}33` } : undefined}
              >
                {piece.text}
              </span>
            ) : (
              <span key={i}>{piece.text}</span>
            ),
          )}
        </div>
        <input
          ref={input}
          type="text"
          dir="auto"
          value={query}
          aria-label="Filter prompts"
          title="Filter (Ctrl+F): #tag, @pack and >group narrow it, Esc clears"
          placeholder={narrow ? "Filter" : "Filter  #tag @pack >group"}
          spellCheck={false}
          className="relative h-7 w-full bg-transparent text-ui leading-7 text-transparent caret-foreground outline-none placeholder:text-muted-foreground selection:bg-band selection:text-foreground"
          onChange={(e) => onQuery(e.target.value)}
          onScroll={(e) => {
            if (behind.current) behind.current.scrollLeft = e.currentTarget.scrollLeft;
          }}
          onKeyDown={(e) => {
            if (e.key !== "Escape") return;
            if (query !== "") {
              e.preventDefault();
              onClear();
            } else {
              e.currentTarget.blur();
            }
          }}
        />
      </div>
      {query !== "" && (
        <ClearButton
          label="Clear the filter"
          title="Clear (Esc)"
          onClick={() => {
            onClear();
            input.current?.focus();
          }}
        />
      )}
    </div>
  );
}
