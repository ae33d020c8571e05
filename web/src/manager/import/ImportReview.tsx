// The one review every import passes through: the text is diagnosed, every prompt
// is a row that can be taken or left (duplicates and rows with hidden characters are
// left by default), a single pack can take another name, and the chosen prompts are
// appended to the library in one save.
import { useRef, useState, type KeyboardEvent } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { describeHidden } from "../../core/hidden";
import { curateImport, diagnosePack, importRows, type ImportRow, type PackDiagnosis } from "../../core/packImport";
import { packNamed } from "../../core/packNames";
import { collapseWhitespace, cutUnits, trim } from "../../core/text";
import { Button, Chip } from "../../panel/widgets";
import { cn } from "../../panel/cn";
import { useManager } from "../store/context";
import { heldNote } from "../store/library";
import { showError, showSuccess } from "../store/toasts";
import { addButtonLabel, importedMessage, importedSnippets, initialTarget, lockedTargetError, reviewHead } from "./reviewModel";

// How much of a prompt's text a row shows.
const ROW_TEXT_CHARS = 80;
// A row's height before it is measured (one line of text with its padding and chips).
const ROW_PX = 32;

export interface ImportReviewProps {
  text: string;
  // The pack a bare list of prompts goes into (the AI dialog's topic).
  defaultName?: string | undefined;
  onClose: () => void;
  onImported?: (() => void) | undefined;
}

function Row({ row, several, onToggle }: { row: ImportRow; several: boolean; onToggle: () => void }) {
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === " " || e.key === "Enter") {
      e.preventDefault();
      onToggle();
    }
  };
  return (
    <div
      role="checkbox"
      aria-checked={row.include}
      aria-label={row.title}
      tabIndex={0}
      onClick={onToggle}
      onKeyDown={onKeyDown}
      className="flex cursor-pointer items-center gap-2 rounded-md px-2 py-1.5 text-ui outline-none hover:bg-hover focus-visible:bg-hover"
    >
      <span
        aria-hidden
        className={cn(
          "flex size-3.5 shrink-0 items-center justify-center rounded-sm border text-[0.6rem] leading-none",
          row.include ? "border-primary bg-primary text-primary-foreground" : "border-input",
        )}
      >
        {row.include ? "✓" : ""}
      </span>
      <bdi className="max-w-1/2 shrink-0 truncate font-medium text-foreground" title={row.title}>
        {row.title}
      </bdi>
      {several && (
        <Chip tone="neutral" title={`Pack: ${row.packName}`}>
          <bdi>{row.packName}</bdi>
        </Chip>
      )}
      {row.group && (
        <Chip tone="muted" title={`Group: ${row.group}`}>
          <bdi>{row.group}</bdi>
        </Chip>
      )}
      <bdi className="min-w-0 flex-1 truncate text-muted-foreground">{collapseWhitespace(cutUnits(row.text, ROW_TEXT_CHARS))}</bdi>
      {row.dupe && <Chip tone="muted">dupe</Chip>}
      {row.hidden.length > 0 && (
        <Chip tone="warn" title={`${describeHidden(row.hidden)}: they don't show here, but whatever you paste into receives them`}>
          hidden text
        </Chip>
      )}
    </div>
  );
}

// The rows drawn are those in view: a pack of thousands of prompts shows at once.
function ReviewRows({ rows, several, onToggle }: { rows: readonly ImportRow[]; several: boolean; onToggle: (i: number) => void }) {
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_PX,
    overscan: 8,
  });
  return (
    <div ref={scroller} className="max-h-80 overflow-y-auto rounded-md border border-border p-1">
      <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((v) => (
          <div
            key={v.key}
            ref={virtualizer.measureElement}
            data-index={v.index}
            className="absolute left-0 top-0 w-full"
            style={{ transform: `translateY(${v.start}px)` }}
          >
            <Row row={rows[v.index]!} several={several} onToggle={() => onToggle(v.index)} />
          </div>
        ))}
      </div>
    </div>
  );
}

export function ImportReview({ text, defaultName, onClose, onImported }: ImportReviewProps) {
  const { snippets, persist, changesHeld, packNames, isLocked } = useManager();
  const [source, setSource] = useState(text);
  const [diagnosis, setDiagnosis] = useState<PackDiagnosis>(() => diagnosePack(text));
  const [rows, setRows] = useState<ImportRow[]>(() => (diagnosis.ok ? importRows(diagnosis.packs, snippets) : []));
  const [target, setTarget] = useState(() => (diagnosis.ok ? initialTarget(diagnosis.packs, defaultName) : ""));
  const [adding, setAdding] = useState(false);
  const addingRef = useRef(false);

  const retry = () => {
    const d = diagnosePack(source);
    setDiagnosis(d);
    setRows(d.ok ? importRows(d.packs, snippets) : []);
  };

  if (!diagnosis.ok) {
    return (
      <div className="flex flex-col gap-2">
        <p role="alert" className="text-ui text-destructive">{`Can't import: ${diagnosis.message}`}</p>
        <textarea
          value={source}
          aria-label="Pack JSON"
          rows={6}
          spellCheck={false}
          onChange={(e) => setSource(e.target.value)}
          className="w-full resize-y rounded-md border border-input bg-background px-2.5 py-2 font-mono text-xs text-foreground outline-none focus:border-focus"
        />
        <div className="flex gap-2">
          <Button onClick={retry}>Retry</Button>
          <Button variant="outline" onClick={onClose}>
            Cancel
          </Button>
        </div>
      </div>
    );
  }

  const single = diagnosis.packs.length === 1;
  const taken = rows.filter((r) => r.include).length;
  const hasDupes = rows.some((r) => r.dupe);
  const takeWhere = (take: (r: ImportRow) => boolean) => setRows((list) => list.map((r) => ({ ...r, include: take(r) })));

  const add = async () => {
    if (addingRef.current) return;
    const names = packNames();
    let into = "";
    if (single) {
      // Trimmed as curateImport trims it, so " work " meets a locked "Work" here.
      into = packNamed(names, trim(target));
      if (into !== "" && isLocked(into)) {
        showError(lockedTargetError(into));
        return;
      }
    }
    addingRef.current = true;
    setAdding(true);
    const curated = curateImport(rows, isLocked, single ? into : "", names);
    const added = importedSnippets(curated.prompts, () => crypto.randomUUID());
    try {
      if (added.length > 0) await persist((list) => [...list, ...added]);
    } catch {
      // The library was reloaded and the reason shown; the review stays for another try.
      addingRef.current = false;
      setAdding(false);
      return;
    }
    onClose();
    onImported?.();
    showSuccess(heldNote(importedMessage(added.length, curated.skippedLocked), added.length > 0 && changesHeld()));
  };

  return (
    <div className="flex flex-col gap-2">
      <div className="flex flex-wrap items-center gap-2 text-ui">
        <span className="font-medium text-foreground">{reviewHead(rows)}</span>
        {single && (
          <label className="flex items-center gap-1.5 text-muted-foreground">
            as pack:
            <input
              value={target}
              dir="auto"
              onChange={(e) => setTarget(e.target.value)}
              className="h-7 w-44 rounded-md border border-input bg-background px-2 text-ui text-foreground outline-none focus:border-focus"
            />
          </label>
        )}
        <div className="ml-auto flex gap-1">
          <Button variant="ghost" size="sm" onClick={() => takeWhere(() => true)}>
            All
          </Button>
          <Button variant="ghost" size="sm" onClick={() => takeWhere(() => false)}>
            None
          </Button>
          {hasDupes && (
            <Button variant="ghost" size="sm" onClick={() => takeWhere((r) => !r.dupe)}>
              Only new
            </Button>
          )}
        </div>
      </div>
      {rows.length === 0 ? (
        <p className="text-ui text-muted-foreground">No usable prompts found in the pack.</p>
      ) : (
        <ReviewRows rows={rows} several={!single} onToggle={(i) => setRows((list) => list.map((r, j) => (j === i ? { ...r, include: !r.include } : r)))} />
      )}
      <div className="flex gap-2">
        <Button disabled={taken === 0 || adding} onClick={() => void add()}>
          {addButtonLabel(taken, adding)}
        </Button>
        <Button variant="outline" onClick={onClose}>
          Cancel
        </Button>
      </div>
    </div>
  );
}
