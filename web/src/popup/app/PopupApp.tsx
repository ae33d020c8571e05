// The popup page: one panel filling the window, with the search box, the clipboard
// line, the list (or a form in its place), the notice and the footer bar.
import { cn } from "../../panel/cn";
import { ActionsPanel } from "../actions/ActionsPanel";
import { ClipboardLine } from "../clipboard/ClipboardLine";
import { ClipboardViewer } from "../clipboard/ClipboardViewer";
import { FillInForm } from "../fillin/FillInForm";
import { Footer } from "../footer/Footer";
import { CLIPBOARD_LINE_ID, PREVIEW_CARD_ID, PromptList, rowId } from "../list/PromptList";
import { NewPromptForm } from "../newprompt/NewPromptForm";
import { Notice } from "../notice/Notice";
import { PreviewCard } from "../preview/PreviewCard";
import { SearchBox } from "../search/SearchBox";
import { usePalette } from "./usePalette";

export function PopupApp() {
  const p = usePalette();
  const { list, on } = p;
  const activeTags = list.drawnQuery.tags;
  return (
    <div
      className="relative flex h-screen flex-col overflow-hidden rounded-lg border border-border bg-background text-foreground"
      data-vellumo-drag-region=""
      data-compact={p.compact ? "" : undefined}
      data-loads={p.data.loads}
    >
      <SearchBox
        query={list.query}
        inputRef={p.refs.search}
        activeRow={p.selectedRow && !p.fill && !p.draft ? rowId(p.selectedRow.row) : undefined}
        onQuery={on.query}
        readOnly={p.actions !== null}
      />
      <ClipboardLine
        id={CLIPBOARD_LINE_ID}
        lineRef={p.refs.clipLine}
        clipboard={p.data.clipboard}
        empty={p.clipboardEmpty}
        someUseIt={p.someUseClipboard}
        viewerOpen={p.viewer !== null}
        onToggleViewer={on.toggleViewer}
        onNewPrompt={on.newPrompt}
      />
      {/* The actions panel floats at the foot of the list, above the notice and the
          footer, whose hints are its keys. */}
      <div
        className={cn("relative mt-1.5 flex min-h-0 flex-1 flex-col", !p.libraryRead && "invisible")}
        data-vellumo-drag-region=""
      >
        {p.fill ? (
          <FillInForm
            form={p.fill.form}
            values={p.fill.values}
            focused={p.fill.focused}
            clipboard={p.data.clipboard}
            onValue={on.fillValue}
            onFocusField={on.fillFocus}
            onEnter={on.fillEnter}
            onSend={on.fillSend}
          />
        ) : p.draft ? (
          <NewPromptForm
            draft={p.draft}
            packNames={p.draftPacks}
            packs={p.data.packs}
            groups={p.draftGroups}
            clipboard={p.data.clipboard}
            clipboardEmpty={p.clipboardEmpty}
            onChange={on.draftChange}
            onSave={on.draftSave}
          />
        ) : list.ranked.length === 0 ? (
          <p className="px-4 py-6 text-center text-ui text-muted-foreground" data-empty="">
            {p.emptyText}
          </p>
        ) : (
          <PromptList
            view={list.view}
            selected={p.selectedItem}
            keyboard={list.keyboard}
            compact={p.compact}
            clipboardEmpty={p.clipboardEmpty}
            query={list.drawnQuery.text}
            activeTags={activeTags}
            slots={list.slots}
            picked={p.picked}
            previewRow={p.preview?.row ?? null}
            scrollRef={p.refs.list}
            topSignal={p.topSignal}
            onScroll={on.listScroll}
            onPick={on.pick}
            onActions={on.actions}
            onTag={on.tag}
            onRowMove={on.rowMove}
            onRowLeave={on.rowLeave}
            onHeader={on.header}
            onFilter={on.filter}
            hasTerm={on.hasTerm}
          />
        )}
        {p.actions && (
          <ActionsPanel
            title={p.actions.title}
            items={p.actions.items}
            selected={p.actions.selected}
            keyboard={p.actions.keyboard}
            alert={p.actions.alert}
            onRun={on.runAction}
            onHover={on.hoverAction}
          />
        )}
      </div>
      {p.notice && <Notice notice={p.notice} undoKeys={p.undoKeys} onUndo={on.undo} />}
      <Footer hints={p.hints} keptOpen={p.keptOpen} onKeepOpen={on.keepOpen} />
      {p.viewer && (
        <ClipboardViewer clipboard={p.data.clipboard} place={p.viewer} viewerRef={p.refs.viewer} onScrollChange={on.viewerScroll} />
      )}
      {p.preview && (
        <PreviewCard
          id={PREVIEW_CARD_ID}
          prompt={p.preview.prompt}
          clipboard={p.data.clipboard}
          place={p.preview.place}
          keyboard={p.preview.keyboard}
          cardRef={p.refs.card}
          onMeasure={on.cardMeasure}
          onCopy={on.cardCopy}
          onEnter={on.cardEnter}
          onLeave={on.cardLeave}
        />
      )}
      <div role="status" aria-live="polite" className="sr-only">
        {p.status}
      </div>
    </div>
  );
}
