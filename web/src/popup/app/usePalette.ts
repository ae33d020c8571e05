// The popup page's controller: what happens at every summon, the keys, picking and
// sending a prompt, the fill-in form, notices, keep-open, the actions panel with
// delete and undo, the clipboard viewer, the preview card and the new-prompt form.
// The features draw; this hook decides.
import { useEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { flushSync } from "react-dom";
import { clipboardFacts, titleFromClipboard } from "../../core/clipboard";
import { DEFAULT_PACK_NAME } from "../../core/packNames";
import { DRAFT_TITLE } from "../../core/query";
import { configNames, customFields, downgradeUnsetConfig, expandBuiltins, expandConfig, fillFields, nextEmptyField } from "../../core/template";
import { trim } from "../../core/text";
import { groupsIn } from "../../core/tree";
import type { Snippet } from "../../core/types";
import { applyTheme, isCompact } from "../../panel/appearance";
import { invoke, listen } from "../../panel/bridge";
import { defaultPack, packNameList } from "../../panel/packChoice";
import { writeLastPack } from "../../panel/storage";
import { actionItems, PIN_LIMIT, PIN_LIMIT_ALERT, type ActionItem } from "../actions/items";
import type { ViewerPlace } from "../clipboard/ClipboardViewer";
import { emptyCount, fillVerb, type FillForm } from "../fillin/fill";
import { emptyListText, footerHints, statusText, type FooterMode, type Hint, type StatusMode } from "../footer/hints";
import { CLIPBOARD_LINE_ID, PREVIEW_CARD_ID, rowId } from "../list/PromptList";
import { useListState, type ListState } from "../list/useListState";
import { selectedItem, type HeaderItem, type HeaderRef, type RowItem } from "../list/view";
import type { NewPromptDraft } from "../newprompt/NewPromptForm";
import type { NoticeState } from "../notice/Notice";
import { placeCard, type Anchor, type CardPlace } from "../preview/place";
import { hasTerm, toggleTerm } from "../search/terms";
import {
  clipboardIsEmpty,
  errorText,
  factsOf,
  holdsLastRead,
  popupData,
  refetchClipboard,
  reloadAll,
  takeLibrary,
  usePopupData,
  type LibraryReply,
  type PopupData,
} from "../store";
import { afterNextPaint } from "./afterPaint";
import { HOLD_FALLBACK_MS, isTextKey, keyGate, keyName, type HeldKey } from "./earlyKeys";

// A pick waits this long before it is sent, so that the row's tint shows first.
const PICK_DELAY_MS = 90;
// After a copy the popup stays up this long for the notice, then hides.
const HIDE_AFTER_COPY_MS = 600;
// While kept open, the next pick can follow this long after a paste.
const KEPT_OPEN_SETTLE_MS = 300;
// The page reads the clipboard again this long after a copy or cut inside it.
const COPY_SETTLE_MS = 50;
// Hover bookkeeping of the preview card.
const HOVER_OPEN_MS = 350;
const HOVER_CLOSE_MS = 150;
const HOVER_QUIET_AFTER_ARROWS_MS = 250;
// A ← this soon after ← closed a keyboard preview does not fold.
const FOLD_QUIET_AFTER_PREVIEW_MS = 400;
const VIEWER_STEP_PX = 16;

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  isComposing?: boolean;
  keyCode?: number;
  code?: string;
  preventDefault(): void;
}

interface ActionsState {
  id: string;
  selected: number;
  armed: boolean;
  alert: string | null;
}

interface PreviewState {
  row: number;
  id: string;
  anchor: Anchor;
}

interface FillState {
  form: FillForm;
  values: Record<string, string>;
  focused: number;
}

// Ctrl+K toggles keep-open in every mode.
const isKeepOpenKey = (e: KeyLike): boolean => e.ctrlKey && !e.shiftKey && !e.altKey && e.key.toLowerCase() === "k";

const quoted = (title: string | undefined): string => `"${trim(title ?? "")}"`;

function newId(): string {
  if (typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const b = crypto.getRandomValues(new Uint8Array(16));
  b[6] = (b[6]! & 0x0f) | 0x40;
  b[8] = (b[8]! & 0x3f) | 0x80;
  const h = [...b].map((x) => x.toString(16).padStart(2, "0")).join("");
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

export interface Palette {
  data: PopupData;
  list: ListState;
  compact: boolean;
  clipboardEmpty: boolean;
  someUseClipboard: boolean;
  selectedItem: number;
  selectedRow: RowItem | null;
  selectedHeader: HeaderItem | null;
  picked: string | null;
  // The library this summon read is the one held: until then the list held is the
  // last summon's, which the page does not show.
  libraryRead: boolean;
  notice: NoticeState | null;
  undoKeys: string[];
  keptOpen: boolean;
  fill: FillState | null;
  actions: (ActionsState & { items: ActionItem[]; title: string; keyboard: boolean }) | null;
  viewer: ViewerPlace | null;
  preview: { prompt: Snippet; place: CardPlace; keyboard: boolean; row: number } | null;
  draft: NewPromptDraft | null;
  draftPacks: string[];
  draftGroups: string[];
  emptyText: string;
  hints: Hint[];
  status: string;
  topSignal: number;
  refs: {
    search: React.RefObject<HTMLInputElement | null>;
    list: React.RefObject<HTMLDivElement | null>;
    clipLine: React.RefObject<HTMLDivElement | null>;
    viewer: React.RefObject<HTMLDivElement | null>;
    card: React.RefObject<HTMLDivElement | null>;
  };
  on: {
    query(q: string): void;
    pick(row: RowItem, copy: boolean): void;
    actions(row: RowItem): void;
    tag(tag: string): void;
    rowMove(row: RowItem, e: MouseEvent<HTMLElement>): void;
    rowLeave(): void;
    header(target: HeaderRef): void;
    filter(sigil: "@" | ">", name: string): void;
    hasTerm(sigil: "@" | ">", name: string): boolean;
    listScroll(): void;
    keepOpen(): void;
    undo(): void;
    runAction(i: number): void;
    hoverAction(i: number): void;
    fillValue(field: string, value: string): void;
    fillFocus(i: number): void;
    fillEnter(i: number): void;
    fillSend(copy: boolean): void;
    toggleViewer(): void;
    viewerScroll(): void;
    newPrompt(): void;
    draftChange(next: Partial<NewPromptDraft>): void;
    draftSave(): void;
    cardMeasure(h: number, scrolls: boolean): void;
    cardCopy(): void;
    cardEnter(): void;
    cardLeave(): void;
  };
}

// Types `text` over a field's selection (or, with nothing selected, deletes the
// character before (-1) or after (1) the caret), as a key would, and tells React. Done
// on the value itself: the browser's editing commands need the window to have the
// focus, which it may not have yet when held keys are handed back.
function editField(field: HTMLInputElement | HTMLTextAreaElement, text: string, remove: -1 | 0 | 1 = 0): void {
  if (field.readOnly || field.disabled) return;
  const value = field.value;
  let start = field.selectionStart ?? value.length;
  let end = field.selectionEnd ?? value.length;
  if (start === end && remove !== 0) {
    const chars = [...value.slice(0, start)];
    if (remove < 0) start -= chars.at(-1)?.length ?? 0;
    else end += [...value.slice(end)][0]?.length ?? 0;
  }
  const proto = field instanceof HTMLInputElement ? HTMLInputElement.prototype : HTMLTextAreaElement.prototype;
  Object.getOwnPropertyDescriptor(proto, "value")?.set?.call(field, value.slice(0, start) + text + value.slice(end));
  field.setSelectionRange(start + text.length, start + text.length);
  field.dispatchEvent(new Event("input", { bubbles: true }));
}

export function usePalette(): Palette {
  const data = usePopupData();
  const list = useListState(data);
  const [compact, setCompact] = useState(isCompact);
  const [picked, setPickedState] = useState<string | null>(null);
  const [notice, setNotice] = useState<NoticeState | null>(null);
  const [keptOpen, setKeptOpenState] = useState(false);
  const [undo, setUndo] = useState<{ prompt: Snippet; summoned: boolean } | null>(null);
  const [fill, setFill] = useState<FillState | null>(null);
  const [actions, setActions] = useState<ActionsState | null>(null);
  const [viewerOpen, setViewerOpen] = useState(false);
  const [viewerScrolls, setViewerScrolls] = useState(false);
  const [preview, setPreview] = useState<PreviewState | null>(null);
  const [card, setCard] = useState<{ h: number | null; scrolls: boolean }>({ h: null, scrolls: false });
  const [draft, setDraft] = useState<NewPromptDraft | null>(null);
  const [topSignal, setTopSignal] = useState(0);
  const [libraryRead, setLibraryRead] = useState(false);
  const [, setLayoutTick] = useState(0);

  const search = useRef<HTMLInputElement | null>(null);
  const listEl = useRef<HTMLDivElement | null>(null);
  const clipLine = useRef<HTMLDivElement | null>(null);
  const viewerEl = useRef<HTMLDivElement | null>(null);
  const cardEl = useRef<HTMLDivElement | null>(null);

  // Values read by timers and replies, which outlive the render that started them.
  const stopReload = useRef(() => {});
  const reloads = useRef(0);
  // The page reset itself when it was hidden (resetForNextSummon), and no summon has
  // come since; `beforeHide` puts back what the list showed before.
  const resetWhileHidden = useRef(false);
  const beforeHide = useRef<(() => void) | null>(null);
  const pickedRef = useRef<string | null>(null);
  const keptRef = useRef(false);
  const hideTimer = useRef<number | undefined>(undefined);
  const timers = useRef(new Set<number>());
  const hover = useRef({
    last: null as { x: number; y: number } | null,
    row: -1,
    quietUntil: 0,
    open: undefined as number | undefined,
    close: undefined as number | undefined,
    previewClosedAt: -Infinity,
  });

  const setPicked = (id: string | null) => {
    pickedRef.current = id;
    setPickedState(id);
  };
  const setKeptOpen = (on: boolean) => {
    keptRef.current = on;
    setKeptOpenState(on);
  };
  const later = (ms: number, fn: () => void): number => {
    const t = window.setTimeout(() => {
      timers.current.delete(t);
      fn();
    }, ms);
    timers.current.add(t);
    return t;
  };
  const cancelAll = () => {
    for (const t of timers.current) window.clearTimeout(t);
    timers.current.clear();
    hideTimer.current = undefined;
    window.clearTimeout(hover.current.open);
    window.clearTimeout(hover.current.close);
  };
  const focusSearch = () => search.current?.focus();

  const clipboardEmpty = clipboardIsEmpty(data.clipboard);
  // A plain text test: the full facts of every prompt would tokenize the whole library
  // at every summon.
  const someUseClipboard = useMemo(() => data.prompts.some((s) => (s.text ?? "").includes("{clipboard}")), [data.prompts]);
  const { view } = list;
  const selectedRow = list.sel.header ? null : (view.rows.at(list.sel.row) ?? null);
  const selectedItemIndex = selectedItem(view, list.sel.row, list.sel.header);
  const selectedHeader = selectedItemIndex >= 0 && list.sel.header ? (view.headers.get(selectedItemIndex) as HeaderItem) : null;
  const errorShown = notice?.kind === "error";

  // --- Closing things ---
  const closePreview = () => {
    window.clearTimeout(hover.current.open);
    window.clearTimeout(hover.current.close);
    hover.current.row = -1;
    setPreview(null);
  };
  const closeActions = () => {
    setActions(null);
    focusSearch();
  };

  // --- Sending ---
  // The popup keeps the focus a while: the shell holds the keys typed from here on for
  // the window that gets it back, and takes back those that still reach the page.
  const keysGoBack = () => {
    keyGate.on({ kind: "leave" });
    invoke("plugin:window|keys_go_back").catch(() => {});
  };
  const hidePopup = () => {
    keysGoBack();
    invoke("hide_popup").catch(() => {});
  };
  // A pick that pastes closes the popup, as Escape does: what is typed from the pick on
  // is for the window below, and the shell types it there behind the paste's own keys.
  // Kept open, the popup stays, and so do its keys.
  const pickCloses = (paste: boolean) => {
    if (paste && !keptRef.current) keysGoBack();
  };

  const send = (s: Snippet, text: string, paste: boolean) => {
    invoke<string>("paste_snippet", { text, paste, id: s.id, autoEnter: paste && s.autoEnter === true }).then(
      (reply) => {
        const copied = !paste || reply === "copied";
        const title = trim(s.title ?? "");
        if (keptRef.current) {
          const what = title ? quoted(title) : "the prompt";
          const text = copied ? `Copied ${what} to clipboard` : s.autoEnter ? `Pasted and entered ${what}` : `Pasted ${what}`;
          setNotice({ kind: "success", text });
          later(KEPT_OPEN_SETTLE_MS, () => {
            setPicked(null);
            void refetchClipboard();
          });
        } else if (copied) {
          let text = title ? `Copied ${quoted(title)} to clipboard` : "Copied to clipboard";
          if (paste) text += " — the manager was in front";
          setNotice({ kind: "success", text });
          setPicked(null);
          window.clearTimeout(hideTimer.current);
          timers.current.delete(hideTimer.current!);
          hideTimer.current = later(HIDE_AFTER_COPY_MS, () => {
            hideTimer.current = undefined;
            hidePopup();
          });
        } else if (pickedRef.current === s.id) {
          // Pasted: the native side hid the popup; the next summon resets the page. A
          // "paste-failed" that came first has shown the popup again and cleared the
          // pick: its keys are the user's, not dropped.
          keyGate.on({ kind: "leave" });
        }
      },
      (e) => {
        // A paste that could not start shows the popup again after it was hidden, and
        // takes keys again.
        backAsBeforeHide();
        if (paste) keyGate.on({ kind: "pasteFailed" });
        setNotice({ kind: "error", text: `Couldn't ${paste ? "paste" : "copy"}: ${errorText(e)}` });
        setPicked(null);
      },
    );
  };

  const pick = (s: Snippet, paste: boolean) => {
    if (pickedRef.current !== null || hideTimer.current !== undefined) return;
    if (notice?.recover) {
      setNotice(null);
      return;
    }
    closePreview();
    setActions(null);
    setViewerOpen(false);
    focusSearch();
    const base = downgradeUnsetConfig(expandConfig(s.text ?? "", s.configValues));
    const fields = customFields(base);
    if (fields.length > 0) {
      const own = new Set(configNames(s.text ?? ""));
      setFill({
        form: {
          promptId: s.id,
          title: s.title ?? "",
          autoEnter: s.autoEnter === true,
          base,
          fields,
          configFields: new Set(fields.filter((f) => own.has(f))),
          configValues: s.configValues,
          paste,
        },
        values: {},
        focused: 0,
      });
      if (notice?.kind === "info" && !notice.undo) setNotice(null);
      if (base.includes("{clipboard}")) void refetchClipboard();
      return;
    }
    pickCloses(paste);
    setPicked(s.id);
    later(PICK_DELAY_MS, () => send(s, expandBuiltins(base), paste));
  };

  const sendFill = (copy: boolean) => {
    if (!fill || pickedRef.current !== null || hideTimer.current !== undefined) return;
    const s = popupData().prompts.find((p) => p.id === fill.form.promptId) ?? {
      id: fill.form.promptId,
      title: fill.form.title,
      text: fill.form.base,
      autoEnter: fill.form.autoEnter,
    };
    // Every field takes its value; an empty one puts nothing.
    const values = Object.fromEntries(fill.form.fields.map((f) => [f, fill.values[f] ?? ""]));
    const text = expandBuiltins(fillFields(fill.form.base, values));
    const paste = fill.form.paste && !copy;
    pickCloses(paste);
    setPicked(s.id);
    setFill(null);
    focusSearch();
    send(s, text, paste);
  };

  // --- Keep open ---
  const toggleKeepOpen = () => {
    invoke<boolean>("set_keep_open", { on: !keptRef.current }).then(
      (on) => setKeptOpen(on === true),
      (e) => setNotice({ kind: "error", text: `Couldn't keep the popup open: ${errorText(e)}` }),
    );
  };

  // --- Actions, delete and undo ---
  const actionPrompt = actions ? data.prompts.find((s) => s.id === actions.id) : undefined;
  const withoutClipboard = (s: Snippet) => clipboardEmpty && factsOf(s).clip && factsOf(s).inputs.length === 0;
  const items = actionPrompt ? actionItems(actionPrompt, withoutClipboard(actionPrompt), actions!.armed) : [];

  const openActions = (row: RowItem) => {
    if (pickedRef.current !== null) return;
    closePreview();
    setViewerOpen(false);
    setActions({ id: row.entry.s.id, selected: 0, armed: false, alert: null });
  };

  const deletePrompt = (s: Snippet) => {
    invoke<LibraryReply>("delete_snippet", { id: s.id }).then(
      (reply) => {
        takeLibrary(reply);
        closeActions();
        setUndo({ prompt: s, summoned: false });
        setNotice({ kind: "info", text: `Deleted ${quoted(s.title)}`, undo: "fresh" });
      },
      (e) => setNotice({ kind: "error", text: `Couldn't delete: ${errorText(e)}` }),
    );
  };

  const runAction = (i: number) => {
    if (!actions || !actionPrompt) return;
    const item = items[i];
    if (!item) return;
    const s = actionPrompt;
    switch (item.id) {
      case "paste":
      case "copy":
        pick(s, item.id === "paste");
        return;
      case "pin": {
        const pinning = !s.pinned;
        if (pinning && data.prompts.filter((p) => p.pinned).length >= PIN_LIMIT) {
          setActions({ ...actions, selected: i, alert: PIN_LIMIT_ALERT });
          return;
        }
        invoke<LibraryReply>("patch_snippet", { id: s.id, patch: { pinned: pinning } }).then(
          (reply) => {
            list.followPrompt(s.id);
            takeLibrary(reply);
            closeActions();
          },
          (e) => setNotice({ kind: "error", text: `Couldn't save: ${errorText(e)}` }),
        );
        return;
      }
      case "edit":
        closeActions();
        keyGate.on({ kind: "leave" });
        invoke("edit_in_manager", { id: s.id }).catch(() => {});
        return;
      case "delete":
        if (!actions.armed) setActions({ ...actions, armed: true, selected: 4 });
        else deletePrompt(s);
        return;
    }
  };

  const runUndo = () => {
    if (!undo) return;
    const record = undo;
    setUndo(null);
    list.followPrompt(record.prompt.id);
    invoke<LibraryReply>("add_snippet", { snippet: record.prompt }).then(
      (reply) => {
        takeLibrary(reply);
        setNotice({ kind: "success", text: `Restored ${quoted(record.prompt.title)}` });
      },
      (e) => {
        setUndo(record);
        setNotice({ kind: "error", text: `Couldn't restore: ${errorText(e)}` });
      },
    );
  };

  // --- The new prompt from the clipboard ---
  const startNewPrompt = () => {
    closePreview();
    setActions(null);
    if (clipboardEmpty) {
      setNotice({ kind: "info", text: "Copy something first — Ctrl+N saves the clipboard" });
      return;
    }
    setViewerOpen(false);
    const title = titleFromClipboard(data.clipboard) || DRAFT_TITLE;
    setDraft({ id: newId(), title, proposed: title, pack: defaultPack(data.packs, data.prompts), group: "", warned: false });
  };

  const saveDraft = () => {
    if (!draft || clipboardEmpty) return;
    const snippet: Snippet = {
      id: draft.id,
      title: trim(draft.title) || "(untitled)",
      text: data.clipboard,
      tags: [],
      pack: draft.pack,
      group: draft.group,
      configValues: {},
      uses: 0,
      pinned: false,
      pinnedAt: 0,
    };
    invoke<LibraryReply>("add_snippet", { snippet }).then(
      (reply) => {
        takeLibrary(reply);
        writeLastPack(draft.pack);
        setDraft(null);
        setQuery("");
        focusSearch();
        setNotice({ kind: "success", text: `Saved ${quoted(snippet.title)} to ${draft.pack}${draft.group ? ` › ${draft.group}` : ""}` });
      },
      (e) => setNotice({ kind: "error", text: `Couldn't save the prompt: ${errorText(e)}` }),
    );
  };

  const escDraft = () => {
    if (!draft) return;
    if (draft.title !== draft.proposed && !draft.warned) {
      setDraft({ ...draft, warned: true });
      setNotice({ kind: "info", text: `Press Esc again to discard ${quoted(draft.title)}` });
      return;
    }
    setDraft(null);
    setNotice(null);
    focusSearch();
  };

  // --- Query ---
  const setQuery = (q: string) => {
    if (q === list.query) return;
    closePreview();
    setViewerOpen(false);
    list.setQuery(q);
    if (q === "") setTopSignal((n) => n + 1);
  };

  // --- Preview card ---
  const openKeyboardPreview = (row: RowItem) => {
    const el = document.getElementById(rowId(row.row));
    if (!el) return;
    const r = el.getBoundingClientRect();
    setCard({ h: null, scrolls: false });
    setPreview({ row: row.row, id: row.entry.s.id, anchor: { x: r.left + 16, y: r.bottom + 4, above: r.top - 4, keyboard: true } });
  };

  const onRowMove = (row: RowItem, e: MouseEvent<HTMLElement>) => {
    const h = hover.current;
    const pos = { x: e.clientX, y: e.clientY };
    const last = h.last;
    h.last = pos;
    if (!last || (last.x === pos.x && last.y === pos.y)) return;
    if (preview && preview.row === row.row) {
      window.clearTimeout(h.close);
      return;
    }
    if (Date.now() < h.quietUntil || viewerOpen || actions || h.row === row.row) return;
    h.row = row.row;
    window.clearTimeout(h.open);
    const target = e.currentTarget;
    h.open = window.setTimeout(() => {
      const r = target.getBoundingClientRect();
      const at = hover.current.last ?? pos;
      setCard({ h: null, scrolls: false });
      setPreview({ row: row.row, id: row.entry.s.id, anchor: { x: at.x + 12, y: r.bottom + 4, above: r.top - 4, keyboard: false } });
    }, HOVER_OPEN_MS);
  };

  const onRowLeave = () => {
    const h = hover.current;
    window.clearTimeout(h.open);
    h.row = -1;
    if (preview) {
      window.clearTimeout(h.close);
      h.close = window.setTimeout(() => setPreview(null), HOVER_CLOSE_MS);
    }
  };

  // --- Folding from the keys ---
  const headerRef = (h: HeaderItem): HeaderRef => (h.kind === "group" ? { pack: h.pack, group: h.group } : { pack: h.pack });

  // --- Keys ---
  const onKey = (e: KeyLike) => {
    if (e.isComposing || e.keyCode === 229) {
      // An input method's keys too: the panel stands over the search box.
      if (actions) e.preventDefault();
      return;
    }
    const k = keyName(e);
    const ctrl = e.ctrlKey && !e.altKey && !e.metaKey;
    const plain = !e.ctrlKey && !e.altKey && !e.metaKey;
    const take = () => e.preventDefault();

    if (actions) {
      const n = items.length;
      if (k === "ArrowDown" || k === "ArrowUp") {
        take();
        list.setKeyboard(true);
        setActions({ ...actions, armed: false, selected: (actions.selected + (k === "ArrowDown" ? 1 : -1) + n) % n });
      } else if (k === "Enter") {
        take();
        runAction(actions.selected);
      } else if (plain && /^[1-9]$/.test(k)) {
        take();
        runAction(Number(k) - 1);
      } else if (k === "Escape") {
        take();
        if (actions.armed) setActions({ ...actions, armed: false });
        else closeActions();
      } else if (k === "Tab") {
        take();
        closeActions();
      } else if (isKeepOpenKey(e)) {
        take();
        toggleKeepOpen();
      } else {
        // The panel stands over the list: no other key reaches the search box behind it.
        take();
      }
      return;
    }
    if (isKeepOpenKey(e)) {
      take();
      toggleKeepOpen();
      return;
    }
    if (viewerOpen) {
      const closes =
        k === "Escape" ||
        k === "Enter" ||
        k === "Tab" ||
        (k === "ArrowLeft" && !e.ctrlKey) ||
        (e.ctrlKey && (k === "ArrowDown" || k === "ArrowUp")) ||
        (e.ctrlKey && /^[1-5]$/.test(k));
      if (closes) {
        take();
        setViewerOpen(false);
        return;
      }
      const el = viewerEl.current;
      if (k === "ArrowDown" || k === "ArrowUp") {
        take();
        el?.scrollBy({ top: k === "ArrowDown" ? VIEWER_STEP_PX : -VIEWER_STEP_PX });
        return;
      }
      if (k === "PageDown" || k === "PageUp") {
        take();
        const step = Math.max(32, (el?.clientHeight ?? 0) - 32);
        el?.scrollBy({ top: k === "PageDown" ? step : -step });
        return;
      }
    }
    if (fill) {
      if (k === "Escape") {
        take();
        setFill(null);
        focusSearch();
      }
      return;
    }
    if (draft) {
      if (k === "Escape") {
        take();
        escDraft();
      }
      return;
    }
    if (k === "Escape") {
      take();
      if (errorShown) setNotice(null);
      else {
        setKeptOpen(false);
        hidePopup();
      }
      return;
    }

    // The list.
    if (ctrl && k.toLowerCase() === "z" && undo) {
      take();
      runUndo();
      return;
    }
    if (plain && (k === "u" || k === "U") && list.query === "" && undo && !undo.summoned) {
      take();
      runUndo();
      return;
    }
    if (ctrl && k.toLowerCase() === "n") {
      take();
      startNewPrompt();
      return;
    }
    if (ctrl && k === "ArrowDown") {
      take();
      if (!clipboardEmpty) {
        closePreview();
        setViewerOpen(true);
      }
      return;
    }
    if (ctrl && k === "ArrowRight") {
      take();
      list.unfoldAll();
      return;
    }
    if (ctrl && /^[1-5]$/.test(k)) {
      take();
      const slot = list.slotList[Number(k) - 1];
      if (slot) pick(slot.s, true);
      return;
    }
    if ((k === "ArrowDown" || k === "ArrowUp") && !e.ctrlKey) {
      take();
      closePreview();
      hover.current.quietUntil = Date.now() + HOVER_QUIET_AFTER_ARROWS_MS;
      list.move(k === "ArrowDown" ? 1 : -1);
      return;
    }
    if ((k === "PageDown" || k === "PageUp") && preview?.anchor.keyboard) {
      take();
      const body = cardEl.current?.querySelector<HTMLElement>("[data-preview-body]");
      const step = Math.max(40, (body?.clientHeight ?? 0) - 20);
      body?.scrollBy({ top: k === "PageDown" ? step : -step });
      return;
    }
    if (selectedHeader) {
      const target = headerRef(selectedHeader);
      if (k === "Enter") {
        take();
        list.toggleFold(target);
      } else if (k === "ArrowRight" && plain) {
        take();
        if (selectedHeader.folded) list.toggleFold(target);
        else list.move(1);
      } else if (k === "ArrowLeft" && plain) {
        take();
        if (!selectedHeader.folded) list.toggleFold(target);
        else if (selectedHeader.kind === "group") list.toggleFold({ pack: selectedHeader.pack }, true);
      } else if (k === "Tab") {
        take();
      }
      return;
    }
    if (k === "Enter") {
      take();
      if (notice?.recover) {
        setNotice(null);
        return;
      }
      if (selectedRow) pick(selectedRow.entry.s, !e.ctrlKey);
      return;
    }
    // The focus stays in the search box: Shift+Tab (and Tab without a row) does nothing.
    if (k === "Tab") {
      take();
      if (plain && !e.shiftKey && selectedRow) openActions(selectedRow);
      return;
    }
    // A letter with the focus nowhere (it fell out of the search box) still types into
    // the query.
    if (plain && [...k].length === 1 && document.activeElement === document.body) {
      take();
      focusSearch();
      setQuery(list.query + k);
      return;
    }
    if (k === "ArrowRight" && plain && selectedRow) {
      const input = search.current;
      const atEnd = !input || (input.selectionStart === input.value.length && input.selectionEnd === input.value.length);
      if (atEnd) {
        take();
        openKeyboardPreview(selectedRow);
      }
      return;
    }
    if (k === "ArrowLeft" && plain) {
      if (preview?.anchor.keyboard) {
        take();
        closePreview();
        hover.current.previewClosedAt = Date.now();
        return;
      }
      if (view.search || !selectedRow || selectedRow.pinnedSection) return;
      take();
      if (Date.now() - hover.current.previewClosedAt < FOLD_QUIET_AFTER_PREVIEW_MS) return;
      const target: HeaderRef = selectedRow.group ? { pack: selectedRow.pack, group: selectedRow.group } : { pack: selectedRow.pack };
      list.toggleFold(target, true);
    }
  };

  // --- Reset and reload at every summon ---
  // The summon's fresh state: no query, the first row, no panel, form or card, the
  // list at its top. Returns what puts the list back as it was.
  const resetView = (): (() => void) => {
    setActions(null);
    setFill(null);
    setDraft(null);
    closePreview();
    setViewerOpen(false);
    setKeptOpen(false);
    setPicked(null);
    if (undo && !undo.summoned) {
      setUndo({ ...undo, summoned: true });
      setNotice({ kind: "info", text: `Deleted ${quoted(undo.prompt.title)}`, undo: "kept" });
    } else {
      setUndo(null);
      setNotice(null);
    }
    const restoreList = list.reset();
    hover.current.last = null;
    setTopSignal((n) => n + 1);
    return restoreList;
  };

  // The page resets itself when its window is hidden, not when it is summoned: drawing
  // the fresh state (the whole list of no query where the last query's results stood)
  // takes WebKitGTK about 20 ms, and done at the summon it held up the window's first
  // frame, which waits for the page. Hidden, the page paints nothing, so the reset is
  // laid out now and the summon's frame only paints it. The list stays hidden until the
  // summon says whether the library changed. A paste hides the window before its
  // outcome is known: when it fails, the popup comes back with the query and the
  // selection it had (`beforeHide`), and nothing typed is lost.
  const resetForNextSummon = () => {
    const restoreList = resetView();
    const listShown = libraryRead;
    beforeHide.current = () => {
      restoreList();
      setLibraryRead(listShown);
    };
    // A reload still on its way (a summon hidden at once) leaves the list hidden.
    reloads.current++;
    setLibraryRead(false);
    resetWhileHidden.current = true;
  };

  // The window shown again with no summon (a failed paste): the list as it was.
  const backAsBeforeHide = () => {
    if (!resetWhileHidden.current) return;
    resetWhileHidden.current = false;
    beforeHide.current?.();
    beforeHide.current = null;
  };

  // `summoned`: the popup is on screen now; at page load it is usually hidden.
  // A summon's reload is asked for once the reset has been painted: its answers carry
  // the whole library, and while they are carried to the page (the window's own
  // drawing waits for that) the popup would still show the last summon's query. Keys
  // typed before the reload ends are held (keyLife.ts) and then replayed.
  // `unchanged`: the native side found nothing changed since the page's last read. The
  // list held is then the library's, and the reset frame shows it; otherwise the list
  // stays hidden until this summon's reload has read the library, so a changed library
  // never shows its old list. Over the library's list the held keys need only the
  // clipboard (a Ctrl+V among them pastes it), so they go once that is read, not after
  // the whole library has come again.
  const resetAndReload = (summoned = true, unchanged = false) => {
    applyTheme(popupData().appearance);
    setCompact(isCompact(popupData().appearance));
    cancelAll();
    if (resetWhileHidden.current) list.readFolds();
    else resetView();
    resetWhileHidden.current = false;
    beforeHide.current = null;
    focusSearch();
    const summon = keyGate.summon;
    const reloadNo = ++reloads.current;
    const listHeld = unchanged && holdsLastRead();
    setLibraryRead(listHeld);
    const clipboardRead = listHeld ? () => keyGate.on({ kind: "reloaded", summon }) : undefined;
    const reload = () =>
      reloadAll(clipboardRead)
        .catch((e) => setNotice({ kind: "error", text: `Couldn't load the library: ${errorText(e)}` }))
        .finally(() => {
          // The settings just read stand in for the appearance the manager has not
          // copied yet (a fresh install), from this summon on.
          applyTheme(popupData().appearance);
          setCompact(isCompact(popupData().appearance));
          // Shown before the held keys are handed back: a form they open must be
          // focusable.
          if (reloadNo === reloads.current) flushSync(() => setLibraryRead(true));
          keyGate.on({ kind: "reloaded", summon });
        });
    stopReload.current();
    stopReload.current = () => {};
    if (summoned) stopReload.current = afterNextPaint(() => void reload());
    else void reload();
  };

  const onPasteFailed = (payload: unknown) => {
    backAsBeforeHide();
    const message = typeof payload === "object" && payload !== null ? (payload as { message?: unknown }).message : undefined;
    setNotice({ kind: "error", text: typeof message === "string" ? message : String(message ?? ""), recover: true });
    setPicked(null);
    void refetchClipboard();
    focusSearch();
    keyGate.on({ kind: "pasteFailed" });
  };

  // A held key, handed back once the summon's reload is done, goes where it would have
  // gone then: to the focused field (the search box, a form's field) and through the
  // page's handlers, which may open the actions panel or a form that the next key then
  // reaches. What the browser does with a key no handler took is done here, as a
  // synthetic key does nothing by itself.
  const replayKey = (k: HeldKey) => {
    const target = document.activeElement instanceof HTMLElement ? document.activeElement : document.body;
    const event = new KeyboardEvent("keydown", { key: k.key, ctrlKey: k.ctrl, shiftKey: k.shift, altKey: k.alt, metaKey: k.meta, bubbles: true, cancelable: true });
    let taken = false;
    flushSync(() => {
      taken = !target.dispatchEvent(event);
    });
    if (taken) return;
    flushSync(() => typeInto(target, k));
  };

  const typeInto = (target: HTMLElement, k: HeldKey) => {
    const field = target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement ? target : null;
    const plainCtrl = k.ctrl && !k.alt && !k.meta;
    if (isTextKey(k)) {
      if (field) editField(field, k.key);
      else latest.current.setQuery(latest.current.query + k.key);
    } else if (plainCtrl && k.key.toLowerCase() === "v") {
      // The clipboard the reload just read is the one the user pasted.
      const text = popupData().clipboard;
      if (!text) return;
      if (field) editField(field, text);
      else latest.current.setQuery(latest.current.query + text);
    } else if (k.key === "Backspace" && !k.alt) {
      if (field) editField(field, "", -1);
      else latest.current.setQuery([...latest.current.query].slice(0, -1).join(""));
    } else if (k.key === "Delete" && field) {
      editField(field, "", 1);
    } else if (plainCtrl && k.key.toLowerCase() === "a") {
      field?.select();
    } else if (k.key === "Enter" && k.shift && target instanceof HTMLTextAreaElement) {
      editField(target, "\n");
    } else if (k.key === "Tab" && !k.ctrl && !k.alt) {
      const scope = target.closest("form") ?? document.body;
      const stops = [...scope.querySelectorAll<HTMLElement>("input, textarea, select, button, [tabindex]")].filter((el) => el.tabIndex >= 0 && !el.hasAttribute("disabled"));
      const at = stops.indexOf(target);
      stops[at < 0 ? 0 : (at + (k.shift ? -1 : 1) + stops.length) % stops.length]?.focus();
    }
  };

  // The latest handlers, for listeners registered once.
  const latest = useRef({ onKey, resetAndReload, resetForNextSummon, backAsBeforeHide, later, onPasteFailed, setQuery, query: list.query });
  latest.current = { onKey, resetAndReload, resetForNextSummon, backAsBeforeHide, later, onPasteFailed, setQuery, query: list.query };

  useEffect(() => {
    const offShown = listen("popup-shown", (payload) => {
      keyGate.on({ kind: "shown", hideUnseen: document.visibilityState === "hidden" });
      const unchanged = typeof payload === "object" && payload !== null && (payload as { unchanged?: unknown }).unchanged === true;
      // Rendered at once: the summon's first frame shows it, and the reload waits for
      // that frame.
      flushSync(() => latest.current.resetAndReload(true, unchanged));
    });
    const offFailed = listen("paste-failed", (p) => latest.current.onPasteFailed(p));
    keyGate.setReplay((keys: HeldKey[]) => {
      for (const k of keys) replayKey(k);
    });
    const onKeyDown = (e: KeyboardEvent) => latest.current.onKey(e);
    const onBlur = () => keyGate.on({ kind: "blur" });
    const onFocus = () => {
      if (keptRef.current) {
        void refetchClipboard();
        search.current?.focus();
      }
      keyGate.on({ kind: "focus" });
    };
    const onVisibility = () => {
      if (document.visibilityState !== "hidden") {
        keyGate.on({ kind: "visible" });
        // Shown with no summon's event within the time one takes: the window came
        // back for some other reason, and shows what it showed when it was hidden.
        if (resetWhileHidden.current) latest.current.later(HOLD_FALLBACK_MS, () => latest.current.backAsBeforeHide());
        return;
      }
      // A hide already counted at the next summon's popup-shown (keyLife.ts): that
      // summon has reset the page.
      if (!keyGate.on({ kind: "hidden" })) return;
      // A summon hidden again before its reset was painted: the next summon reloads,
      // and this reload would otherwise go out with that summon's first frame.
      stopReload.current();
      flushSync(() => latest.current.resetForNextSummon());
      // Laid out while nothing waits for it; the summon's frame then only paints.
      void document.documentElement.offsetHeight;
    };
    const onCopy = () => window.setTimeout(() => void refetchClipboard(), COPY_SETTLE_MS);
    const onResize = () => setLayoutTick((n) => n + 1);
    window.addEventListener("keydown", onKeyDown);
    window.addEventListener("blur", onBlur);
    window.addEventListener("focus", onFocus);
    window.addEventListener("resize", onResize);
    document.addEventListener("visibilitychange", onVisibility);
    document.addEventListener("copy", onCopy);
    document.addEventListener("cut", onCopy);
    // Loaded into a window already shown (the hotkey pressed while the program was
    // still starting), the page never heard that summon's "popup-shown": it is that
    // summon, and the keys typed meanwhile wait for this first reload.
    if (document.visibilityState === "visible" && keyGate.phase === "hidden") keyGate.on({ kind: "shown" });
    latest.current.resetAndReload(false);
    return () => {
      offShown();
      offFailed();
      stopReload.current();
      keyGate.setReplay(null);
      window.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("blur", onBlur);
      window.removeEventListener("focus", onFocus);
      window.removeEventListener("resize", onResize);
      document.removeEventListener("visibilitychange", onVisibility);
      document.removeEventListener("copy", onCopy);
      document.removeEventListener("cut", onCopy);
    };
  }, []);

  // The viewer closes when the clipboard empties and on a press outside it.
  useEffect(() => {
    if (clipboardEmpty && viewerOpen) setViewerOpen(false);
  }, [clipboardEmpty, viewerOpen]);
  useEffect(() => {
    if (!viewerOpen) return;
    const onDown = (e: PointerEvent) => {
      const t = e.target as Node;
      if (viewerEl.current?.parentElement?.contains(t) || clipLine.current?.contains(t)) return;
      setViewerOpen(false);
    };
    document.addEventListener("pointerdown", onDown, true);
    return () => document.removeEventListener("pointerdown", onDown, true);
  }, [viewerOpen]);
  // The card closes when its row turns into another prompt.
  useEffect(() => {
    if (preview && view.entryOfRow(preview.row)?.s.id !== preview.id) setPreview(null);
  }, [preview, view]);

  // --- Placement of the floating parts ---
  // Read only while something floats over the list: reading it lays the page out at
  // once, which on a keystroke is work the frame would otherwise do once.
  const listRect = viewerOpen || preview ? (listEl.current?.getBoundingClientRect() ?? null) : null;
  let viewer: ViewerPlace | null = null;
  if (viewerOpen && clipLine.current) {
    const r = clipLine.current.getBoundingClientRect();
    const top = Math.round(r.bottom) + 4;
    const bottom = listRect ? Math.round(listRect.bottom) : window.innerHeight - 8;
    viewer = { top, left: r.left, width: r.width, maxHeight: Math.max(48, bottom - top) };
  }
  const previewPrompt = preview ? view.entryOfRow(preview.row)?.s : undefined;
  const previewOut =
    preview && previewPrompt
      ? {
          prompt: previewPrompt,
          row: preview.row,
          keyboard: preview.anchor.keyboard,
          place: placeCard(preview.anchor, {
            windowWidth: window.innerWidth,
            windowHeight: window.innerHeight,
            listTop: listRect?.top ?? null,
            listBottom: listRect?.bottom ?? null,
            measured: card.h,
          }),
        }
      : null;

  // --- Words: footer, status, empty list ---
  const libraryEmpty = data.prompts.length === 0;
  const hasTerms = list.parsed.tags.length + list.parsed.packs.length + (list.parsed.groups?.length ?? 0) > 0;
  const emptyText = emptyListText(libraryEmpty, hasTerms, clipboardEmpty);
  const selectedPrompt = selectedRow?.entry.s;

  let footer: FooterMode;
  if (actions) footer = { mode: "actions", armed: actions.armed, count: items.length };
  else if (fill) {
    const empty = emptyCount(fill.form, fill.values);
    footer = {
      mode: "fill",
      verb: fillVerb(fill.form),
      empty,
      entersSends: nextEmptyField(fill.form.fields, fill.values, fill.focused) < 0,
      paste: fill.form.paste,
    };
  } else if (draft) footer = { mode: "new" };
  else if (viewerOpen) footer = { mode: "viewer", failed: notice?.recover === true, scrolls: viewerScrolls };
  else if (notice?.recover) footer = { mode: "failed" };
  else if (selectedHeader) footer = { mode: "header", folded: selectedHeader.folded };
  else if (view.rows.length === 0) footer = { mode: "empty", clipboardEmpty };
  else if (selectedPrompt && withoutClipboard(selectedPrompt)) footer = { mode: "noClipboard", autoEnter: selectedPrompt.autoEnter === true };
  else if (previewOut?.keyboard) footer = { mode: "preview", scrolls: card.scrolls };
  else
    footer = {
      mode: "list",
      autoEnter: selectedPrompt?.autoEnter === true,
      keptOpen,
      clipboardKey: !clipboardEmpty && clipboardFacts(data.clipboard).ends === null,
    };

  let statusMode: StatusMode;
  if (actions && actionPrompt) statusMode = { mode: "actions", title: actionPrompt.title ?? "", armed: actions.armed };
  else if (fill) statusMode = { mode: "fill", fields: fill.form.fields.length, title: fill.form.title };
  else if (draft) statusMode = { mode: "new" };
  else if (viewerOpen) statusMode = { mode: "viewer", lines: clipboardFacts(data.clipboard).lines };
  else if (selectedHeader)
    statusMode = {
      mode: "header",
      name: selectedHeader.kind === "group" ? selectedHeader.group : selectedHeader.pack,
      folded: selectedHeader.folded,
      count: selectedHeader.count,
    };
  else
    statusMode = {
      mode: "list",
      rows: view.rows.length,
      query: list.query !== "",
      keptOpen,
      folded: view.foldedSections,
      emptyText,
    };

  const panelOpen = actions !== null || fill !== null || draft !== null;
  const undoKeys = !notice?.undo || panelOpen ? [] : notice.undo === "fresh" && list.query === "" ? ["U", "Ctrl+Z"] : ["Ctrl+Z"];

  return {
    data,
    list,
    compact,
    clipboardEmpty,
    someUseClipboard,
    selectedItem: selectedItemIndex,
    selectedRow,
    selectedHeader,
    picked,
    libraryRead,
    notice,
    undoKeys,
    keptOpen,
    fill,
    actions:
      actions && actionPrompt
        ? { ...actions, items, title: actionPrompt.title ?? "", keyboard: list.keyboard }
        : null,
    viewer,
    preview: previewOut,
    draft,
    draftPacks: draft ? packNameList(data.packs, data.prompts, { extra: draft.pack, arranged: data.arranged }) : [],
    draftGroups: draft ? groupsIn(data.prompts, draft.pack, DEFAULT_PACK_NAME) : [],
    emptyText,
    hints: footerHints(footer, errorShown),
    status: statusText(statusMode),
    topSignal,
    refs: { search, list: listEl, clipLine, viewer: viewerEl, card: cardEl },
    on: {
      query: setQuery,
      pick: (row, copy) => {
        list.select({ row: row.row, header: null });
        pick(row.entry.s, !copy);
      },
      actions: (row) => {
        if (pickedRef.current !== null) return;
        list.select({ row: row.row, header: null });
        openActions(row);
      },
      tag: (tag) => {
        setQuery(toggleTerm(list.query, "#", tag));
        focusSearch();
      },
      rowMove: onRowMove,
      rowLeave: onRowLeave,
      header: (target) => {
        list.toggleFold(target);
        focusSearch();
      },
      filter: (sigil, name) => {
        setQuery(toggleTerm(list.query, sigil, name));
        focusSearch();
      },
      hasTerm: (sigil, name) => hasTerm(list.query, sigil, name),
      listScroll: () => {
        if (preview) closePreview();
      },
      keepOpen: toggleKeepOpen,
      undo: runUndo,
      runAction,
      hoverAction: (i) => actions && setActions({ ...actions, selected: i, armed: false }),
      fillValue: (field, value) => fill && setFill({ ...fill, values: { ...fill.values, [field]: value } }),
      fillFocus: (i) => fill && fill.focused !== i && setFill({ ...fill, focused: i }),
      fillEnter: (i) => {
        if (!fill) return;
        const next = nextEmptyField(fill.form.fields, fill.values, i);
        if (next >= 0) setFill({ ...fill, focused: next });
        else sendFill(false);
      },
      fillSend: sendFill,
      toggleViewer: () => {
        // The clipboard line stays above a form and the actions panel; the viewer opens
        // only over the list.
        if (!viewerOpen && (clipboardEmpty || fill || draft || actions)) return;
        if (!viewerOpen) closePreview();
        setViewerOpen(!viewerOpen);
        focusSearch();
      },
      viewerScroll: () => {
        const el = viewerEl.current;
        const scrolls = !!el && el.scrollHeight > el.clientHeight + 1;
        if (scrolls !== viewerScrolls) setViewerScrolls(scrolls);
      },
      // The button opens the new-prompt form in the list only (the actions panel closes).
      newPrompt: () => {
        if (!fill && !draft) startNewPrompt();
      },
      draftChange: (next) =>
        draft && setDraft({ ...draft, ...next, warned: next.title !== undefined && next.title !== draft.title ? false : draft.warned }),
      draftSave: saveDraft,
      cardMeasure: (h, scrolls) => {
        if (h !== card.h || scrolls !== card.scrolls) setCard({ h, scrolls });
      },
      cardCopy: () => previewPrompt && pick(previewPrompt, false),
      cardEnter: () => window.clearTimeout(hover.current.close),
      cardLeave: () => {
        window.clearTimeout(hover.current.close);
        hover.current.close = window.setTimeout(() => setPreview(null), HOVER_CLOSE_MS);
      },
    },
  };
}

export { CLIPBOARD_LINE_ID, PREVIEW_CARD_ID };
