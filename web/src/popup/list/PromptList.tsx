// The list: section headers and prompt rows, drawn only where they show. Pack headers
// stay at the top while their rows scroll under them.
import {
  createContext,
  memo,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type MouseEvent,
  type RefObject,
} from "react";
import { defaultRangeExtractor, useVirtualizer, type Range } from "@tanstack/react-virtual";
import { CornerDownLeft, Filter, Pin, Search } from "lucide-react";
import { rowIcon } from "../../core/clipboard";
import { bodyExcerpt, collapsedHead } from "../../core/match";
import { cn } from "../../panel/cn";
import {
  AsksBadge,
  CountText,
  FoldChevron,
  KeyCombo,
  MatchText,
  MatchTitle,
  PackSwatch,
  ROW_FOCUS_CLASS,
  TagChips,
} from "../../panel/widgets";
import { factsOf } from "../store";
import type { HeaderItem, HeaderRef, ListItem, ListView, RowItem } from "./view";

// Heights in rem: every item has a fixed height, so scrolling to one is exact.
const ROW_REM = 2.75;
const ROW_COMPACT_REM = 1.75;
const HEADER_REM = 1.625;
// A row's second line shows this many characters of the body at most, until the list's
// width is known: more than the widest popup holds on one line.
const BODY_LINE_LENGTH = 400;
// Then as many as the narrowest characters of the rows' small text take to fill the
// list's width: a long prompt's row lays out and paints that much, where every
// character past the line's end was shaped and painted at every key for nothing.
const BODY_TEXT_REM = 0.6875;

function bodyLineLength(listPx: number, rem: number, fontFamily: string): number {
  const narrowest = narrowestAdvance(`${BODY_TEXT_REM * rem}px ${fontFamily}`);
  return narrowest > 0 ? Math.min(BODY_LINE_LENGTH, Math.ceil(listPx / narrowest)) : BODY_LINE_LENGTH;
}

// The narrowest advance of a blank or a printable ASCII character in this font, in
// pixels, measured once per font; 0 where it cannot be measured, or while the font is
// still loading (a fallback's figures would hold until the next measure).
const advances = new Map<string, number>();
function narrowestAdvance(font: string): number {
  let least = advances.get(font);
  if (least !== undefined) return least;
  if (!document.fonts.check(font)) return 0;
  const context = document.createElement("canvas").getContext("2d");
  least = 0;
  if (context) {
    context.font = font;
    least = Infinity;
    for (let c = 0x20; c < 0x7f; c++) least = Math.min(least, context.measureText(String.fromCharCode(c)).width);
    if (!(least > 0 && Number.isFinite(least))) least = 0;
  }
  advances.set(font, least);
  return least;
}

export const CLIPBOARD_LINE_ID = "clipboard-line";
export const PREVIEW_CARD_ID = "preview-card";
export const rowId = (row: number) => `prompt-row-${row}`;

export interface RowEvents {
  onPick(row: RowItem, copy: boolean): void;
  onActions(row: RowItem): void;
  onTag(tag: string): void;
  onRowMove(row: RowItem, event: MouseEvent<HTMLElement>): void;
  onRowLeave(): void;
  onHeader(target: HeaderRef): void;
  onFilter(sigil: "@" | ">", name: string): void;
  hasTerm(sigil: "@" | ">", name: string): boolean;
}

export interface PromptListProps extends RowEvents {
  view: ListView;
  selected: number;
  keyboard: boolean;
  compact: boolean;
  clipboardEmpty: boolean;
  query: string;
  activeTags: readonly string[];
  slots: ReadonlyMap<string, number>;
  picked: string | null;
  previewRow: number | null;
  scrollRef: RefObject<HTMLDivElement | null>;
  // Bumped to scroll the list back to its top.
  topSignal: number;
  onScroll(): void;
}

function packHeaderIndexes(view: ListView): number[] {
  const out: number[] = [];
  for (const [i, it] of view.headers) if (it.kind === "pack") out.push(i);
  return out;
}

function fontFamilyOf(el: Element | null): string {
  return el ? getComputedStyle(el).fontFamily : "sans-serif";
}

function rootPx(): number {
  const px = Number.parseFloat(getComputedStyle(document.documentElement).fontSize);
  return Number.isFinite(px) && px > 0 ? px : 16;
}

export function slotLabel(slot: number): string {
  return slot === 1 ? "Ctrl+1" : String(slot);
}

export function PromptList(props: PromptListProps) {
  const { view, selected, compact, scrollRef, topSignal } = props;
  const rem = rootPx();
  const rowPx = Math.round((compact ? ROW_COMPACT_REM : ROW_REM) * rem);
  const headerPx = Math.round(HEADER_REM * rem);
  const items = view.items;
  // The rows' handlers, the same functions from one key to the next (each calls the
  // list's latest), so that a row drawn as before is left as it was.
  const latest = useRef<RowEvents>(props);
  latest.current = props;
  const rowEvents = useMemo(() => forwardedEvents(latest), []);
  const stickyIndexes = useRef<number[]>([]);
  stickyIndexes.current = useMemo(() => packHeaderIndexes(view), [view]);
  const activeSticky = useRef(-1);
  // The list's height, once known. A pack header holds at the top only in a list with
  // room for it and a row below it: in a shorter one (the smallest popup at a large UI
  // scale with a notice below the list) it would stand over the one row in view.
  const [shownHeight, setShownHeight] = useState<number | null>(null);
  const [shownWidth, setShownWidth] = useState<number | null>(null);
  const bodyLength = shownWidth === null ? BODY_LINE_LENGTH : bodyLineLength(shownWidth, rem, fontFamilyOf(scrollRef.current));
  const holdsHeader = shownHeight === null || shownHeight >= headerPx + rowPx;
  // Stable between renders of the same items: the virtualizer lays out every item
  // again whenever these functions change, which over 10,000 rows is most of a frame.
  // It keys its layout by item, every item at every keystroke: a row goes by its place
  // (a number costs nothing to look up, a row's composed text key a pass over it), a
  // header by its key. Both ask the view's few headers alone: no row item is made for
  // rows that are not drawn.
  // A new view with its headers at the same places under the same keys (a key typed
  // over the search results) keeps them, and the virtualizer its layout of every item.
  const headers = useSameHeaders(view.headers);
  const estimateSize = useCallback((i: number) => (headers.has(i) ? headerPx : rowPx), [headers, rowPx, headerPx]);
  const getItemKey = useCallback((i: number) => headers.get(i)?.key ?? i, [headers]);

  const rangeExtractor = useCallback((range: Range) => {
    let sticky = -1;
    for (const i of stickyIndexes.current) {
      if (i <= range.startIndex) sticky = i;
      else break;
    }
    activeSticky.current = sticky;
    const out = new Set(defaultRangeExtractor(range));
    if (sticky >= 0) out.add(sticky);
    return [...out].sort((a, b) => a - b);
  }, []);

  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scrollRef.current,
    estimateSize,
    getItemKey,
    overscan: 6,
    rangeExtractor,
    scrollPaddingStart: view.search || !holdsHeader ? 0 : headerPx,
  });

  // The pack header held at the top is held within its pack's extent, so the next
  // pack's header pushes it out of the way as it comes up: held over it, the last
  // pack's name would stand above the first rows of the next pack.
  const packEnd = (header: number): number => {
    const next = stickyIndexes.current.find((i) => i > header);
    return (next === undefined ? undefined : virtualizer.measurementsCache[next]?.start) ?? virtualizer.getTotalSize();
  };

  // Sizes come from the estimate alone; only a new density or scale changes them.
  useLayoutEffect(() => {
    virtualizer.measure();
  }, [virtualizer, rowPx, headerPx]);

  // A scroll lays the page out at once; a selection already in view (the first row after
  // every keystroke) needs none. The virtualizer knows that from its own figures.
  // The first stop of the list brings the section titles above it into view with it
  // (the selection wrapped from the last row back to the first).
  useEffect(() => {
    if (selected < 0 || selected >= view.items.length) return;
    if (onlyTitlesBefore(view, selected)) {
      if (virtualizer.scrollOffset !== 0) virtualizer.scrollToOffset(0);
      return;
    }
    const target = virtualizer.getOffsetForIndex(selected, "auto");
    if (target && target[0] !== virtualizer.scrollOffset) virtualizer.scrollToIndex(selected, { align: "auto" });
  }, [virtualizer, selected, view]);

  useLayoutEffect(() => {
    scrollRef.current?.scrollTo({ top: 0 });
  }, [topSignal, scrollRef]);

  // The list grows shorter from its foot when something takes the room below it (the
  // notice between the list and the footer, a smaller window), and the browser keeps
  // its top where it was: what stood at the foot would go out of view behind the
  // notice. A list scrolled to its end stays at its end, and a selected row that stood
  // whole in view stays whole in view. The observer runs before the shorter list is
  // painted.
  const footing = useRef({ selected, virtualizer });
  footing.current = { selected, virtualizer };
  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    let height = el.clientHeight;
    setShownHeight(height);
    setShownWidth(el.clientWidth);
    const observer = new ResizeObserver(() => {
      const before = height;
      height = el.clientHeight;
      setShownHeight(height);
      setShownWidth(el.clientWidth);
      if (height >= before) return;
      const top = el.scrollTop;
      const { selected: row, virtualizer: v } = footing.current;
      const rowEnd = v.measurementsCache[row]?.end;
      let foot: number | null = null;
      if (top + before >= el.scrollHeight - 1) foot = el.scrollHeight;
      else if (rowEnd !== undefined && rowEnd <= top + before && rowEnd > top + height) foot = rowEnd;
      if (foot !== null) el.scrollTop = foot - height;
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [scrollRef]);

  return (
    <div
      ref={scrollRef}
      id="prompt-list"
      role="listbox"
      aria-label="Prompts"
      className="relative min-h-0 flex-1 overflow-y-auto overscroll-contain px-1.5"
      onScroll={props.onScroll}
    >
      <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((v) => {
          const item = items.at(v.index)!;
          const entry = <ListEntry item={item} itemIndex={v.index} {...props} rowEvents={rowEvents} bodyLength={bodyLength} />;
          if (v.index === activeSticky.current && holdsHeader) {
            return (
              <div
                key={v.key}
                className="pointer-events-none absolute left-0 w-full"
                style={{ top: v.start, height: packEnd(v.index) - v.start, zIndex: 2 }}
              >
                <div className="pointer-events-auto sticky top-0 w-full" style={{ height: v.size }} data-index={v.index}>
                  {entry}
                </div>
              </div>
            );
          }
          return (
            <div
              key={v.key}
              className="absolute left-0 top-0 w-full"
              style={{ transform: `translateY(${v.start}px)`, height: v.size }}
              data-index={v.index}
            >
              {entry}
            </div>
          );
        })}
      </div>
    </div>
  );
}

function forwardedEvents(latest: { readonly current: RowEvents }): RowEvents {
  return {
    onPick: (row, copy) => latest.current.onPick(row, copy),
    onActions: (row) => latest.current.onActions(row),
    onTag: (tag) => latest.current.onTag(tag),
    onRowMove: (row, e) => latest.current.onRowMove(row, e),
    onRowLeave: () => latest.current.onRowLeave(),
    onHeader: (target) => latest.current.onHeader(target),
    onFilter: (sigil, name) => latest.current.onFilter(sigil, name),
    hasTerm: (sigil, name) => latest.current.hasTerm(sigil, name),
  };
}

function onlyTitlesBefore(view: ListView, index: number): boolean {
  for (let i = 0; i < index; i++) if (view.headers.get(i)?.kind !== "title") return false;
  return true;
}

// The headers of the view before when this view's stand at the same places under the
// same keys, else this view's: the list's items keep their sizes and keys.
function useSameHeaders(headers: ListView["headers"]): ListView["headers"] {
  const kept = useRef(headers);
  const last = kept.current;
  if (last !== headers && !sameHeaderPlaces(last, headers)) kept.current = headers;
  return kept.current;
}

function sameHeaderPlaces(a: ListView["headers"], b: ListView["headers"]): boolean {
  if (a.size !== b.size) return false;
  for (const [i, item] of b) if (a.get(i)?.key !== item.key) return false;
  return true;
}

type EntryProps = PromptListProps & { item: ListItem; itemIndex: number; rowEvents?: RowEvents; bodyLength?: number };

// Exported for the warm-up's drawing aside (renderAside.tsx).
export function ListEntry(props: EntryProps) {
  const { item } = props;
  if (item.kind === "title") {
    const Icon = item.section === "pinned" ? Pin : Search;
    return (
      <div className="flex h-full select-none items-center gap-1.5 px-1 section-label" data-section={item.section}>
        <Icon aria-hidden className="size-3" />
        <span>{item.section === "pinned" ? "Pinned" : "Results"}</span>
        <CountText>{item.count}</CountText>
      </div>
    );
  }
  if (item.kind === "row") {
    return (
      <RowQuery.Provider value={props.query}>
        <BodyLength.Provider value={props.bodyLength ?? BODY_LINE_LENGTH}>
          <PromptRow {...rowPropsOf({ ...props, item })} />
        </BodyLength.Provider>
      </RowQuery.Provider>
    );
  }
  return <SectionHeader {...props} item={item} />;
}

function SectionHeader(props: PromptListProps & { item: HeaderItem; itemIndex: number }) {
  const { item, selected, itemIndex, keyboard } = props;
  const isGroup = item.kind === "group";
  const name = isGroup ? item.group : item.pack;
  const sigil = isGroup ? ">" : "@";
  const active = props.hasTerm(sigil, name);
  const filterText = active ? `Clear ${sigil}${name} filter` : `Filter by ${sigil}${name}`;
  const target: HeaderRef = isGroup ? { pack: item.pack, group: item.group } : { pack: item.pack };
  const isSelected = selected === itemIndex;
  return (
    <div
      className={cn(
        "group/head flex h-full cursor-pointer select-none items-center gap-1 rounded-md bg-background pr-1 text-sm",
        isGroup ? "pl-4 font-medium text-heading" : "font-semibold text-heading-strong",
        active && "bg-primary/10",
        isSelected && (keyboard ? ROW_FOCUS_CLASS : "bg-hover"),
      )}
      data-header={item.kind}
      data-selected={isSelected ? "" : undefined}
      onMouseDown={(e) => e.preventDefault()}
      onClick={() => props.onHeader(target)}
    >
      <button
        type="button"
        tabIndex={-1}
        className="flex min-w-0 flex-1 cursor-pointer items-center gap-1 text-left"
        aria-expanded={!item.folded}
        aria-label={name}
        title={item.folded ? "Unfold (Ctrl+→ unfolds all)" : "Fold (← on a row folds its pack or group)"}
      >
        <FoldChevron open={!item.folded} className="size-3.5 shrink-0 text-muted-foreground" />
        <bdi className="min-w-0 truncate">{name}</bdi>
        {!isGroup && <PackSwatch color={item.color} />}
        <CountText>{item.count}</CountText>
      </button>
      <button
        type="button"
        tabIndex={-1}
        aria-label={filterText}
        title={filterText}
        aria-pressed={active}
        className={cn(
          "inline-flex size-5 shrink-0 cursor-pointer items-center justify-center rounded-sm text-muted-foreground hover:bg-hover hover:text-foreground",
          active ? "opacity-100" : "opacity-0 group-hover/head:opacity-100",
        )}
        onClick={(e) => {
          e.stopPropagation();
          props.onFilter(sigil, name);
        }}
      >
        <Filter aria-hidden className="size-3" />
      </button>
    </div>
  );
}

// What a row draws. Only the body line follows the query (its excerpt and marks), and
// it takes the query from RowQuery: a key typed draws the body lines again and leaves
// the rest of each row, whose props are those of the key before, as it was.
interface RowProps {
  item: RowItem;
  selected: boolean;
  keyboard: boolean;
  compact: boolean;
  clipboardEmpty: boolean;
  slot: number | undefined;
  activeTags: readonly string[];
  picked: boolean;
  previewed: boolean;
  events: RowEvents;
}

const RowQuery = createContext("");
const BodyLength = createContext(BODY_LINE_LENGTH);

function rowPropsOf(props: EntryProps & { item: RowItem }): RowProps {
  const { item } = props;
  return {
    item,
    selected: props.selected === props.itemIndex,
    keyboard: props.keyboard,
    compact: props.compact,
    clipboardEmpty: props.clipboardEmpty,
    slot: props.slots.get(item.entry.s.id),
    activeTags: props.activeTags,
    picked: props.picked === item.entry.s.id,
    previewed: props.previewRow === item.row,
    events: props.rowEvents ?? props,
  };
}

// A view's row items are its own, so the next key's view makes new ones for the same
// rows: they draw the same while they stand at the same place with the same entry.
function sameRowProps(a: RowProps, b: RowProps): boolean {
  const x = a.item;
  const y = b.item;
  const sameItem =
    x === y ||
    (x.row === y.row &&
      x.pinnedSection === y.pinnedSection &&
      x.entry.s === y.entry.s &&
      sameElements(x.entry.indices, y.entry.indices));
  return (
    sameItem &&
    a.selected === b.selected &&
    a.keyboard === b.keyboard &&
    a.compact === b.compact &&
    a.clipboardEmpty === b.clipboardEmpty &&
    a.slot === b.slot &&
    a.picked === b.picked &&
    a.previewed === b.previewed &&
    a.events === b.events &&
    sameElements(a.activeTags, b.activeTags)
  );
}

function sameElements<T>(a: readonly T[] | null, b: readonly T[] | null): boolean {
  if (a === b) return true;
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

const PromptRow = memo(function PromptRow(props: RowProps) {
  const { item, selected: isSelected, keyboard, compact, clipboardEmpty, slot, activeTags, picked, previewed, events } = props;
  const s = item.entry.s;
  const facts = factsOf(s);
  const icon = rowIcon({ pinned: s.pinned, asks: facts.inputs.length > 0, clip: facts.clip }, clipboardEmpty, item.pinnedSection);
  const withoutClipboard = icon === "clipboard-empty";
  const asksId = facts.inputs.length > 0 ? `asks-${item.row}` : undefined;
  const describedBy = [asksId, previewed ? PREVIEW_CARD_ID : undefined, withoutClipboard ? CLIPBOARD_LINE_ID : undefined]
    .filter(Boolean)
    .join(" ");
  const title = s.title ?? "";
  const chips = (
    <>
      <TagChips tags={s.tags ?? []} max={1} activeTags={activeTags} onTag={events.onTag} />
      <AsksBadge inputs={facts.inputs} id={asksId} />
    </>
  );
  const slotChip = slot !== undefined && <KeyCombo combo={slotLabel(slot)} className="ms-auto shrink-0 ps-1" aria-hidden />;
  return (
    <div
      id={rowId(item.row)}
      role="option"
      aria-selected={isSelected}
      aria-label={s.autoEnter ? `${title}, auto enter` : title}
      aria-describedby={describedBy || undefined}
      title={withoutClipboard ? "Clipboard is empty — this prompt pastes without it" : undefined}
      data-icon={icon}
      data-picked={picked ? "" : undefined}
      className={cn(
        "flex h-full cursor-pointer select-none flex-col justify-center rounded-md px-2",
        isSelected && (keyboard ? cn(ROW_FOCUS_CLASS, "bg-hover/60") : "bg-hover"),
        picked && "bg-primary/15",
      )}
      onMouseDown={(e) => e.preventDefault()}
      onClick={(e) => events.onPick(item, e.ctrlKey)}
      onContextMenu={(e) => {
        e.preventDefault();
        events.onActions(item);
      }}
      onMouseMove={(e) => events.onRowMove(item, e)}
      onMouseLeave={events.onRowLeave}
    >
      <div className="flex min-w-0 items-center gap-1.5 text-ui font-medium text-foreground">
        {withoutClipboard && <span aria-hidden className="size-1.5 shrink-0 rounded-full bg-warn" />}
        <MatchTitle title={s.title ?? ""} indices={item.entry.indices} />
        {s.autoEnter && (
          <span title="Auto enter: Enter is pressed for you after pasting" className="inline-flex shrink-0">
            <CornerDownLeft aria-hidden className="size-3 text-muted-foreground" />
          </span>
        )}
        {compact && <span className="inline-flex shrink-0 items-center gap-1">{chips}</span>}
        {(!compact || slot !== undefined) && slotChip}
      </div>
      {!compact && (
        <div className="flex min-w-0 items-center gap-1.5 text-micro text-muted-foreground">
          <BodyLine body={s.text ?? ""} titleMatched={item.entry.indices !== null} />
          {chips}
        </div>
      )}
    </div>
  );
}, sameRowProps);

function BodyLine({ body, titleMatched }: { body: string; titleMatched: boolean }) {
  const query = useContext(RowQuery);
  const length = useContext(BodyLength);
  const excerpt = query && !titleMatched ? bodyExcerpt(query, body, undefined, length) : null;
  return (
    <bdi dir="auto" className="block min-w-0 flex-1 truncate">
      {excerpt ? <MatchText text={excerpt.text} indices={excerpt.indices} /> : collapsedHead(body, length)}
    </bdi>
  );
}
