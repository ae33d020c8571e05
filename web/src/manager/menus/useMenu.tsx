// The page's context-menu engine, one per surface: `open(x, y, entries)` shows a
// menu at a point of the window, `close()` hides it, `element` is what the surface
// renders. Keys: arrows, Home and End move, ArrowRight/Enter open a submenu,
// ArrowLeft leaves it, Escape closes. Closing gives the focus back to where it was,
// unless the focus itself left the menu (Tab, a click elsewhere): then it closes and
// the focus stays where it went.
import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { KeyboardEvent as ReactKeyboardEvent, ReactNode } from "react";
import { Check } from "lucide-react";
import { MENU_ITEM_CLASS, POPOVER_CLASS, PlaceholderRoom, cn, isEnterKey } from "../../panel";
import { placeMenu, placeSubmenu, type MenuEntry, type RunResult } from "./entries";
import { muteTips } from "./muteTips";

export interface MenuApi {
  open(x: number, y: number, entries: MenuEntry[]): void;
  close(): void;
  isOpen: boolean;
  element: ReactNode;
}

interface Shown {
  x: number;
  y: number;
  entries: MenuEntry[];
  // Bumped on every open, so a menu replaced in place is placed and focused anew.
  serial: number;
}

interface Sub {
  index: number;
  entries: MenuEntry[];
  row: { right: number; top: number };
  serial: number;
}

const ROW_SELECTOR = '[role^="menuitem"], input';
const MOVE_KEYS = ["ArrowDown", "ArrowUp", "Home", "End"];

function focusables(menu: HTMLElement | null): HTMLElement[] {
  return menu ? [...menu.querySelectorAll<HTMLElement>(ROW_SELECTOR)] : [];
}

function moveFocus(menu: HTMLElement | null, key: string): void {
  const rows = focusables(menu);
  if (rows.length === 0) return;
  const at = rows.indexOf(document.activeElement as HTMLElement);
  let next = 0;
  if (key === "ArrowDown") next = at < 0 ? 0 : (at + 1) % rows.length;
  else if (key === "ArrowUp") next = at < 0 ? rows.length - 1 : (at - 1 + rows.length) % rows.length;
  else if (key === "End") next = rows.length - 1;
  rows[next]?.focus();
}

// Focuses the first row or input, once the menu is placed and visible.
function focusFirst(menu: HTMLElement | null): void {
  focusables(menu)[0]?.focus();
}

function useMenuPlacement(
  ref: React.RefObject<HTMLDivElement | null>,
  place: (width: number, height: number) => { left: number; top: number },
  serial: number,
): void {
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const { left, top } = place(el.offsetWidth, el.offsetHeight);
    el.style.left = `${left}px`;
    el.style.top = `${top}px`;
    el.style.visibility = "visible";
    focusFirst(el);
    // Placed once per opening; `place` changes with every render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [serial]);
}

export function useMenu(): MenuApi {
  const [shown, setShown] = useState<Shown | null>(null);
  const [sub, setSub] = useState<Sub | null>(null);
  const before = useRef<HTMLElement | null>(null);
  const menuRef = useRef<HTMLDivElement | null>(null);
  const subRef = useRef<HTMLDivElement | null>(null);
  const serial = useRef(0);
  const restoreTips = useRef<(() => void) | null>(null);

  const close = useCallback((giveFocusBack = true) => {
    restoreTips.current?.();
    restoreTips.current = null;
    setShown(null);
    setSub(null);
    const back = before.current;
    before.current = null;
    if (giveFocusBack && back && back.isConnected) back.focus();
  }, []);

  const inMenus = (node: Node | null): boolean =>
    !!node && (!!menuRef.current?.contains(node) || !!subRef.current?.contains(node));

  // The focus went to something outside both menus. Where it goes nowhere (a hovered
  // submenu closed under it, the window lost the focus) the menu stays.
  const onFocusOut = useCallback((event: React.FocusEvent) => {
    const to = event.relatedTarget as Node | null;
    if (to && !inMenus(to)) close(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [close]);

  const open = useCallback((x: number, y: number, entries: MenuEntry[]) => {
    restoreTips.current ??= muteTips();
    setShown((current) => {
      if (!current) before.current = document.activeElement as HTMLElement | null;
      return { x, y, entries, serial: ++serial.current };
    });
    setSub(null);
  }, []);

  // A surface that goes while its menu is open gives the titles back.
  useEffect(() => () => restoreTips.current?.(), []);

  // A press outside both menus closes them.
  useEffect(() => {
    if (!shown) return;
    const onDown = (event: PointerEvent): void => {
      const t = event.target as Node;
      if (menuRef.current?.contains(t) || subRef.current?.contains(t)) return;
      close();
    };
    document.addEventListener("pointerdown", onDown, true);
    return () => document.removeEventListener("pointerdown", onDown, true);
  }, [shown, close]);

  // Keys while the focus is on no element (it falls to the page's body when a hovered
  // submenu closes under it): Escape still closes and the arrows still move in the
  // innermost menu. Caught before the page's own Escape sees it. Keys that go to an
  // element (a field the user is typing in) are that element's.
  useEffect(() => {
    if (!shown) return;
    const onKey = (event: KeyboardEvent): void => {
      const t = event.target;
      if (event.isComposing || (t !== document.body && t !== document.documentElement && t !== document)) return;
      if (event.key === "Escape") close();
      else if (MOVE_KEYS.includes(event.key)) moveFocus(subRef.current ?? menuRef.current, event.key);
      else return;
      event.preventDefault();
      event.stopPropagation();
    };
    document.addEventListener("keydown", onKey, true);
    return () => document.removeEventListener("keydown", onKey, true);
  }, [shown, close]);

  const finish = useCallback(
    (run: () => RunResult) => {
      const result = run();
      if (result !== "keep") close();
    },
    [close],
  );

  const openSub = useCallback((index: number, entries: MenuEntry[], row: HTMLElement) => {
    const r = row.getBoundingClientRect();
    setSub({ index, entries, row: { right: r.right, top: r.top }, serial: ++serial.current });
  }, []);

  const element = useMemo(() => {
    if (!shown) return null;
    return (
      <>
        <MenuList
          key={`m${shown.serial}`}
          refEl={menuRef}
          entries={shown.entries}
          serial={shown.serial}
          place={(w, h) => placeMenu(shown.x, shown.y, w, h, window.innerWidth, window.innerHeight)}
          openIndex={sub?.index ?? null}
          onRun={finish}
          onClose={close}
          onOpenSub={openSub}
          onHoverPlain={() => setSub(null)}
          onLeft={null}
          onFocusOut={onFocusOut}
        />
        {sub && (
          <MenuList
            key={`s${sub.serial}`}
            refEl={subRef}
            entries={sub.entries}
            serial={sub.serial}
            sub
            place={(w, h) =>
              placeSubmenu(
                sub.row,
                menuRef.current?.getBoundingClientRect().left ?? 0,
                w,
                h,
                window.innerWidth,
                window.innerHeight,
              )
            }
            openIndex={null}
            onRun={finish}
            onClose={close}
            onOpenSub={() => {}}
            onHoverPlain={() => {}}
            onLeft={() => {
              const index = sub.index;
              setSub(null);
              menuRef.current?.querySelector<HTMLElement>(`[data-index="${index}"]`)?.focus();
            }}
            onFocusOut={onFocusOut}
          />
        )}
      </>
    );
  }, [shown, sub, finish, close, openSub, onFocusOut]);

  return { open, close, isOpen: shown !== null, element };
}

interface MenuListProps {
  refEl: React.RefObject<HTMLDivElement | null>;
  entries: MenuEntry[];
  serial: number;
  sub?: boolean;
  place(width: number, height: number): { left: number; top: number };
  openIndex: number | null;
  onRun(run: () => RunResult): void;
  onClose(): void;
  onOpenSub(index: number, entries: MenuEntry[], row: HTMLElement): void;
  onHoverPlain(): void;
  onLeft: (() => void) | null;
  onFocusOut(event: React.FocusEvent): void;
}

function MenuList(props: MenuListProps) {
  const { refEl, entries, serial, sub, place, openIndex, onRun, onClose, onOpenSub, onHoverPlain, onLeft, onFocusOut } =
    props;
  const baseId = useId();
  useMenuPlacement(refEl, place, serial);

  const onKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>): void => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onClose();
      return;
    }
    const inInput = (event.target as HTMLElement).tagName === "INPUT";
    if (inInput && event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    const row = (event.target as HTMLElement).closest<HTMLElement>("[data-index]");
    const index = row ? Number(row.dataset.index) : -1;
    const entry = entries[index];
    if (MOVE_KEYS.includes(event.key)) {
      event.preventDefault();
      event.stopPropagation();
      moveFocus(refEl.current, event.key);
    } else if ((event.key === "ArrowRight" || event.key === "Enter") && entry?.kind === "submenu" && row) {
      event.preventDefault();
      event.stopPropagation();
      if (openIndex === null && !entry.disabled) onOpenSub(index, entry.items, row);
    } else if (event.key === "ArrowLeft" && onLeft) {
      event.preventDefault();
      event.stopPropagation();
      onLeft();
    }
  };

  // A header followed by radio rows labels them as a group.
  const blocks: ReactNode[] = [];
  for (let i = 0; i < entries.length; i++) {
    const entry = entries[i]!;
    const next = entries[i + 1];
    if (entry.kind === "header" && next?.kind === "item" && next.checked !== undefined) {
      const headId = `${baseId}-h${i}`;
      const rows: ReactNode[] = [];
      let j = i + 1;
      for (; j < entries.length; j++) {
        const e = entries[j]!;
        if (e.kind !== "item" || e.checked === undefined) break;
        rows.push(renderEntry(e, j));
      }
      blocks.push(
        <div key={i} role="group" aria-labelledby={headId}>
          <MenuHeader id={headId} text={entry.text} name={entry.name} />
          {rows}
        </div>,
      );
      i = j - 1;
      continue;
    }
    blocks.push(renderEntry(entry, i));
  }

  function renderEntry(entry: MenuEntry, i: number): ReactNode {
    switch (entry.kind) {
      case "header":
        return <MenuHeader key={i} text={entry.text} name={entry.name} />;
      case "sep":
        return <div key={i} role="separator" className="my-1 h-px bg-border" />;
      case "input":
        return <MenuInput key={i} index={i} placeholder={entry.placeholder} onSubmit={entry.onSubmit} onClose={onClose} />;
      case "submenu":
        return (
          <button
            key={i}
            type="button"
            role="menuitem"
            tabIndex={-1}
            data-index={i}
            aria-haspopup="menu"
            aria-expanded={openIndex === i}
            aria-disabled={entry.disabled || undefined}
            title={entry.hint}
            className={cn(MENU_ITEM_CLASS, "hover:bg-hover focus:bg-hover", entry.disabled && "opacity-50")}
            onPointerEnter={(e) => {
              if (!entry.disabled && openIndex !== i) onOpenSub(i, entry.items, e.currentTarget);
            }}
            onClick={(e) => {
              if (entry.disabled) return;
              if (entry.run) onRun(entry.run);
              else onOpenSub(i, entry.items, e.currentTarget);
            }}
          >
            <span className="min-w-0 flex-1 truncate">
              <bdi>{entry.label}</bdi>
            </span>
            <span aria-hidden>›</span>
          </button>
        );
      case "item":
        return (
          <button
            key={i}
            type="button"
            role={entry.checked === undefined ? "menuitem" : "menuitemradio"}
            aria-checked={entry.checked}
            tabIndex={-1}
            data-index={i}
            aria-disabled={entry.disabled || undefined}
            title={entry.hint}
            className={cn(
              MENU_ITEM_CLASS,
              "hover:bg-hover focus:bg-hover",
              entry.danger && "text-destructive",
              entry.indent && "pl-6",
              entry.disabled && "cursor-default opacity-50",
            )}
            onPointerEnter={onHoverPlain}
            onClick={() => {
              if (!entry.disabled) onRun(entry.run);
            }}
          >
            {entry.checked !== undefined && (
              <Check aria-hidden className={cn("size-3.5 shrink-0", !entry.checked && "invisible")} />
            )}
            <span className="min-w-0 flex-1 truncate">
              <bdi>{entry.label}</bdi>
            </span>
          </button>
        );
    }
  }

  return (
    <div
      ref={refEl}
      role="menu"
      onKeyDown={onKeyDown}
      onBlur={onFocusOut}
      // Placed (and made visible) once measured.
      style={{ position: "fixed", left: 0, top: 0, visibility: "hidden" }}
      className={cn(
        POPOVER_CLASS,
        "z-50 flex flex-col p-1",
        sub
          ? "max-h-[calc(100vh-1rem)] min-w-[10rem] max-w-[min(24rem,calc(100vw-1rem))] overflow-y-auto"
          : "min-w-[12rem] max-w-[min(24rem,calc(100vw-1rem))]",
      )}
    >
      {blocks}
    </div>
  );
}

function MenuHeader({ id, text, name }: { id?: string; text: string; name?: boolean | undefined }) {
  return (
    <div
      id={id}
      className={cn(
        "truncate px-2 pb-0.5 pt-1 text-micro text-muted-foreground",
        name && "font-semibold text-heading-strong",
      )}
    >
      {name ? <bdi dir="auto">{text}</bdi> : text}
    </div>
  );
}

function MenuInput(props: { index: number; placeholder: string; onSubmit(text: string): void; onClose(): void }) {
  const { index, placeholder, onSubmit, onClose } = props;
  return (
    <div className="m-1 grid min-w-0 grid-cols-[minmax(0,1fr)]">
      <PlaceholderRoom text={placeholder} className="px-2 text-ui" />
      <input
        data-index={index}
        dir="auto"
        aria-label={placeholder}
        placeholder={placeholder}
        className="col-start-1 row-start-1 h-7 w-full rounded-md border border-input bg-background px-2 text-ui outline-none focus:border-focus"
        onKeyDown={(event) => {
          if (isEnterKey(event)) {
            event.preventDefault();
            const text = event.currentTarget.value.trim();
            onClose();
            onSubmit(text);
          }
        }}
      />
    </div>
  );
}
