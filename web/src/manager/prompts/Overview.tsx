// The overviews: all prompts, one pack (its ungrouped prompts, then a section per
// group) or one group, each as a grid of cards, narrowed by the sidebar's filter.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from "react";
import { ChevronLeft, Lock, MoreHorizontal, PackageX, Plus } from "lucide-react";
import { sortPrompts } from "../../core/order";
import { DEFAULT_PACK_NAME } from "../../core/packNames";
import { matchesQuery, parseQuery } from "../../core/query";
import { plural } from "../../core/settings";
import { isBlank, trim } from "../../core/text";
import { groupKey, packTree, type PackNode } from "../../core/tree";
import type { Snippet } from "../../core/types";
import { Button, isEnterKey } from "../../panel/widgets";
import { cn } from "../../panel/cn";
import { useManager, type Focus } from "../store/context";
import { useFilterText } from "../store/filterQuery";
import { Card } from "./Card";
import { readClipboardText } from "./copyPrompt";
import { EmptyState } from "./EditorArea";
import { useLibraryActions, type LibraryActions } from "../actions/useLibraryActions";

// How long after a copy or cut inside the page the clipboard is read again.
const REREAD_AFTER_COPY_MS = 50;

/** The clipboard text for the card previews; the last known text when a read fails. */
export function useClipboardText(): [string | null, () => void] {
  const [text, setText] = useState<string | null>(null);
  const alive = useRef(true);
  const read = useCallback(() => {
    void readClipboardText().then(
      (t) => {
        if (alive.current) setText(t);
      },
      () => {},
    );
  }, []);
  useEffect(() => {
    alive.current = true;
    read();
    let timer: ReturnType<typeof setTimeout> | null = null;
    const later = () => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(read, REREAD_AFTER_COPY_MS);
    };
    window.addEventListener("focus", read);
    document.addEventListener("copy", later);
    document.addEventListener("cut", later);
    return () => {
      alive.current = false;
      if (timer !== null) clearTimeout(timer);
      window.removeEventListener("focus", read);
      document.removeEventListener("copy", later);
      document.removeEventListener("cut", later);
    };
  }, [read]);
  return [text, read];
}

export function filterNote(matching: number, total: number): string {
  return matching === 0 ? `None of the ${plural(total, "prompt")} here match the filter` : `${matching} of ${total} match the filter`;
}

interface HeaderProps {
  name: string;
  count: number;
  size: "large" | "section";
  // Group sections of a pack's overview show only that group on a click.
  onShowOnly?: (() => void) | undefined;
  renaming: boolean;
  onRenameStart: () => void;
  onRenameEnd: (to: string | null) => void;
  onMenu: (x: number, y: number) => void;
  children?: ReactNode;
}

function RenameField({ name, onEnd }: { name: string; onEnd: (to: string | null) => void }) {
  const [value, setValue] = useState(name);
  const done = useRef(false);
  const end = (to: string | null) => {
    if (done.current) return;
    done.current = true;
    onEnd(to);
  };
  return (
    <input
      autoFocus
      value={value}
      aria-label={`Rename ${name}`}
      dir="auto"
      onFocus={(e) => e.currentTarget.select()}
      onChange={(e) => setValue(e.target.value)}
      onKeyDown={(e) => {
        if (isEnterKey(e)) {
          e.preventDefault();
          end(trim(value));
        } else if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          end(null);
        }
      }}
      onBlur={() => end(null)}
      className="min-w-0 flex-1 rounded-md border border-focus bg-background px-1.5 py-0.5 text-foreground outline-none"
    />
  );
}

function Header({ name, count, size, onShowOnly, renaming, onRenameStart, onRenameEnd, onMenu, children }: HeaderProps) {
  const tip = `${name} — ${onShowOnly ? "click shows only this group, " : ""}double-click renames, right-click for actions`;
  const Tag = size === "large" ? "h2" : "h3";
  const openFromKeys = (e: KeyboardEvent<HTMLElement>) => {
    if (e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey)) {
      e.preventDefault();
      const r = e.currentTarget.getBoundingClientRect();
      onMenu(r.left + 24, r.bottom);
    } else if (onShowOnly && isEnterKey(e)) {
      e.preventDefault();
      onShowOnly();
    }
  };
  const onContextMenu = (e: MouseEvent<HTMLElement>) => {
    e.preventDefault();
    onMenu(e.clientX, e.clientY);
  };
  return (
    // Wraps where the name and its buttons do not fit on one line: the buttons go under
    // the name rather than cutting it to its first letters.
    <div className={cn("group/head flex min-w-0 flex-wrap items-center gap-x-2 gap-y-1", size === "large" ? "mb-3" : "mb-2 mt-5")}>
      <Tag
        className={cn(
          "flex min-w-0 items-center gap-1.5",
          size === "large" ? "text-lg font-semibold text-heading-strong" : "section-title",
        )}
      >
        {renaming ? (
          <RenameField name={name} onEnd={onRenameEnd} />
        ) : (
          <span
            tabIndex={0}
            title={tip}
            onClick={onShowOnly}
            onDoubleClick={onRenameStart}
            onKeyDown={openFromKeys}
            onContextMenu={onContextMenu}
            className={cn("min-w-0 cursor-default truncate rounded-sm outline-none focus-ring", onShowOnly && "cursor-pointer hover:underline")}
          >
            <bdi>{name}</bdi>
            <span className="ml-1.5 text-xs font-normal tabular-nums text-muted-foreground">
              <span aria-hidden>{count}</span>
              <span className="sr-only">{`, ${count}`}</span>
            </span>
          </span>
        )}
      </Tag>
      {children}
      <Button
        variant="ghost"
        size="icon-xs"
        aria-label={`Actions for ${name}`}
        title="Actions"
        aria-haspopup="menu"
        className="opacity-0 focus-visible:opacity-100 group-hover/head:opacity-100"
        onClick={(e) => {
          const r = e.currentTarget.getBoundingClientRect();
          onMenu(r.left, r.bottom + 4);
        }}
      >
        <MoreHorizontal aria-hidden />
      </Button>
    </div>
  );
}

function Grid({ children }: { children: ReactNode }) {
  return <div className="grid grid-cols-1 gap-3 @xl:grid-cols-2 @4xl:grid-cols-3">{children}</div>;
}

function NewPromptButton({ where, onClick }: { where: string; onClick: () => void }) {
  return (
    <Button variant="outline" size="sm" aria-label={`New prompt in ${where}`} title={`New prompt in ${where}`} onClick={onClick}>
      <Plus aria-hidden />
      New prompt
    </Button>
  );
}

export function Overview({ focus }: { focus: Focus | null }) {
  const ctx = useManager();
  const menus = useLibraryActions("overview");
  const [clipboard, rereadClipboard] = useClipboardText();

  const query = useFilterText(ctx.filter);
  const filtering = !isBlank(query);
  const parsed = parseQuery(query);
  const matches = (p: Snippet) => !filtering || matchesQuery({ ...p, pack: p.pack || DEFAULT_PACK_NAME }, parsed);
  const tree = packTree(sortPrompts(ctx.snippets, ctx.orderBy), ctx.packNames(), DEFAULT_PACK_NAME);

  const open = (id: string) => {
    ctx.setSelection(new Set([id]), id);
    ctx.select(id);
  };
  const openMenu = (x: number, y: number, id: string) => {
    ctx.setSelection(new Set([id]), id);
    menus.openRowCtx(x, y, new Set([id]));
  };
  const cards = (list: readonly Snippet[], withPlace = false) => (
    <Grid>
      {list.map((p) => (
        <Card
          key={p.id}
          prompt={p}
          clipboard={clipboard}
          place={withPlace ? (p.group ? `${p.pack || DEFAULT_PACK_NAME} › ${p.group}` : p.pack || DEFAULT_PACK_NAME) : undefined}
          onOpen={open}
          onMenu={openMenu}
          onCopied={rereadClipboard}
        />
      ))}
    </Grid>
  );
  const note = (shown: number, total: number) =>
    filtering && total > 0 ? (
      <p role="status" aria-live="polite" className="mb-3 text-xs text-muted-foreground">
        {filterNote(shown, total)}
      </p>
    ) : null;

  let body: ReactNode;
  if (!focus) {
    const all = tree.flatMap((n) => [...n.ungrouped, ...n.groups.flatMap((g) => g.items)]);
    const shown = all.filter(matches);
    body = (
      <section aria-label="All prompts">
        <div className="mb-3 flex items-center gap-2">
          <h2 className="text-lg font-semibold text-heading-strong">
            All prompts
            <span className="ml-1.5 text-xs font-normal tabular-nums text-muted-foreground">{all.length}</span>
          </h2>
          <NewPromptButton where="the library" onClick={() => void ctx.newPrompt()} />
        </div>
        {all.length === 0 ? (
          <p className="text-ui text-muted-foreground">No prompts yet. New prompt starts the library.</p>
        ) : (
          <>
            {note(shown.length, all.length)}
            {cards(shown, true)}
          </>
        )}
      </section>
    );
  } else {
    const node = tree.find((n) => n.name === focus.pack);
    if (!node) {
      body = (
        <EmptyState icon={<PackageX />} title="That pack is gone" hint="Select a pack or a prompt in the sidebar">
          <Button onClick={() => void ctx.newPrompt()}>New prompt</Button>
        </EmptyState>
      );
    } else {
      const group = focus.group ? node.groups.find((g) => g.name === focus.group) : undefined;
      body = group ? (
        <GroupOverview node={node} group={group.name} items={group.items} ctx={ctx} menus={menus} matches={matches} note={note} cards={cards} />
      ) : (
        <PackOverview node={node} ctx={ctx} menus={menus} matches={matches} note={note} cards={cards} />
      );
    }
  }

  return (
    <div className="@container min-h-0 flex-1 overflow-y-auto p-5">
      {body}
      {menus.element}
    </div>
  );
}

interface PartProps {
  node: PackNode;
  ctx: ReturnType<typeof useManager>;
  menus: LibraryActions;
  matches: (p: Snippet) => boolean;
  note: (shown: number, total: number) => ReactNode;
  cards: (list: readonly Snippet[]) => ReactNode;
}

function usePackRename(ctx: PartProps["ctx"], menus: LibraryActions, pack: string) {
  return {
    renaming: ctx.renaming?.surface === "overview" && ctx.renaming.name === pack,
    onRenameStart: () => ctx.setRenaming({ name: pack, surface: "overview", fresh: false }),
    onRenameEnd: (to: string | null) => {
      if (to === null) ctx.setRenaming(null);
      else void menus.renamePack(pack, to);
    },
  };
}

function groupRename(ctx: PartProps["ctx"], menus: LibraryActions, pack: string, group: string) {
  const key = groupKey(pack, group);
  return {
    renaming: ctx.renamingGroup?.surface === "overview" && ctx.renamingGroup.key === key,
    onRenameStart: () => ctx.setRenamingGroup({ key, surface: "overview" }),
    onRenameEnd: (to: string | null) => {
      if (to === null) ctx.setRenamingGroup(null);
      else void menus.renameGroup(pack, group, to);
    },
  };
}

function PackOverview({ node, ctx, menus, matches, note, cards }: PartProps) {
  const pack = node.name;
  const locked = ctx.isLocked(pack);
  const rename = usePackRename(ctx, menus, pack);
  const ungrouped = node.ungrouped.filter(matches);
  const shown = ungrouped.length + node.groups.reduce((n, g) => n + g.items.filter(matches).length, 0);
  return (
    <section aria-label={pack}>
      <Header
        name={pack}
        count={node.count}
        size="large"
        {...rename}
        onMenu={(x, y) => menus.openPackCtx(x, y, pack, node.count)}
      >
        {locked && <Lock aria-label="locked" className="size-4 shrink-0 text-muted-foreground" />}
        {!locked && node.count > 0 && <NewPromptButton where={pack} onClick={() => void ctx.newPrompt({ pack })} />}
      </Header>
      {node.count === 0 ? (
        locked ? (
          <p className="text-ui text-muted-foreground">Empty pack, and locked: unlock it from its menu to add prompts</p>
        ) : (
          <div className="flex items-center gap-2 text-ui text-muted-foreground">
            <span>Empty pack. The first prompt starts it.</span>
            <Button size="sm" onClick={() => void ctx.newPrompt({ pack })}>
              New prompt
            </Button>
          </div>
        )
      ) : shown === 0 ? (
        note(0, node.count)
      ) : (
        <>
          {ungrouped.length > 0 && (
            <>
              {note(ungrouped.length, node.ungrouped.length)}
              {cards(ungrouped)}
            </>
          )}
          {node.groups.map((g) => {
            const items = g.items.filter(matches);
            if (items.length === 0) return null;
            return (
              <section key={g.name} aria-label={`${pack} › ${g.name}`}>
                <Header
                  name={g.name}
                  count={g.items.length}
                  size="section"
                  onShowOnly={() => ctx.openOverview({ pack, group: g.name })}
                  {...groupRename(ctx, menus, pack, g.name)}
                  onMenu={(x, y) => menus.openGroupCtx(x, y, pack, g.name, g.items.length)}
                />
                {note(items.length, g.items.length)}
                {cards(items)}
              </section>
            );
          })}
        </>
      )}
    </section>
  );
}

function GroupOverview({ node, group, items, ctx, menus, matches, note, cards }: PartProps & { group: string; items: readonly Snippet[] }) {
  const pack = node.name;
  const locked = ctx.isLocked(pack);
  const shown = items.filter(matches);
  return (
    <section aria-label={`${pack} › ${group}`}>
      <Button
        variant="link"
        size="sm"
        className="mb-1 px-0"
        title={`Show all of ${pack} (Esc)`}
        onClick={() => ctx.openOverview({ pack })}
      >
        <ChevronLeft aria-hidden />
        <bdi>{pack}</bdi>
      </Button>
      <Header
        name={group}
        count={items.length}
        size="large"
        {...groupRename(ctx, menus, pack, group)}
        onMenu={(x, y) => menus.openGroupCtx(x, y, pack, group, items.length)}
      >
        {!locked && <NewPromptButton where={`${pack} › ${group}`} onClick={() => void ctx.newPrompt({ pack, group })} />}
      </Header>
      {note(shown.length, items.length)}
      {cards(shown)}
    </section>
  );
}
