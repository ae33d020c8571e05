// The library actions and their menus, one instance per surface ("sidebar",
// "overview", "editor", "settings"): the pack, group, prompt, "Move to" and "New"
// menus, pinning, in-place renames and the delete confirmation. Every change goes
// through the root's operations (useManager); each action reports its own outcome.
import { useCallback, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";
import {
  PACK_COLORS,
  freeName,
  groupKey,
  groupsIn,
  normalizeTag,
  packToJson,
  pinPlan,
  plural,
  withPin,
  type Snippet,
} from "../../core";
import { DEFAULT_PACK_NAME, invoke } from "../../panel";
import { header, sep, type MenuEntry } from "../menus/entries";
import { useMenu } from "../menus/useMenu";
import { useManager, type Renaming, type RenamingGroup, type Surface } from "../store/context";
import { errorText } from "../store/library";
import { showError, showSuccess, showUndo } from "../store/toasts";
import { ConfirmDialog, type Ask } from "./ConfirmDialog";

export const PIN_LIMIT = 5;

// Move up and Move down of a pack, group or row; a move with nowhere to go is greyed.
function moveItems(what: string, can: (step: -1 | 1) => boolean, move: (step: -1 | 1) => void): MenuEntry[] {
  return ([
    [-1, "Move up", "Up"],
    [1, "Move down", "Down"],
  ] as const).map(([step, label, key]) => ({
    kind: "item",
    label,
    hint: `Alt+${key} on the ${what}`,
    disabled: !can(step),
    run: () => move(step),
  }));
}

export interface MoveFunctions {
  moveRow(id: string, step: -1 | 1): void;
  movePack(name: string, step: -1 | 1): void;
  moveGroup(pack: string, group: string, step: -1 | 1): void;
  // Whether the move has a place to go: the first of its kind offers no Move up.
  canMoveRow(id: string, step: -1 | 1): boolean;
  canMovePack(name: string, step: -1 | 1): boolean;
  canMoveGroup(pack: string, group: string, step: -1 | 1): boolean;
}

export interface LibraryActions {
  openPackCtx(x: number, y: number, pack: string, count: number): void;
  openGroupCtx(x: number, y: number, pack: string, group: string, count: number): void;
  openRowCtx(x: number, y: number, ids: Iterable<string>): void;
  openMoveTo(x: number, y: number, id: string): void;
  openNewMenu(x: number, y: number): void;
  newPack(): Promise<void>;
  togglePin(ids: Iterable<string>): Promise<void>;
  askDeletePrompts(ids: Iterable<string>): void;
  askDeletePack(name: string, count: number): void;
  renamePack(from: string, to: string): Promise<boolean>;
  renameGroup(pack: string, from: string, to: string): Promise<void>;
  // The in-place renames started on this surface.
  renaming: Renaming | null;
  setRenaming(value: Renaming | null): void;
  renamingGroup: RenamingGroup | null;
  setRenamingGroup(value: RenamingGroup | null): void;
  menuOpen: boolean;
  element: ReactNode;
}

const LOCK_HINT_PACK = "Unlock the pack first (this menu → Unlock)";
const LOCK_HINT = "Unlock the pack first (its header menu → Unlock)";

const packOf = (s: Snippet): string => s.pack || DEFAULT_PACK_NAME;

export function packExportText(name: string, prompts: readonly Snippet[]): string {
  return JSON.stringify(packToJson(name, prompts), null, 2);
}

export function pinLimitMessage(already: number, room: number): string {
  return `Max ${PIN_LIMIT} pins — ${already} already pinned, so you can pin ${room === 0 ? "no" : room} more`;
}

export function movedMessage(what: string, pack: string, group: string): string {
  return group ? `Moved ${what} to "${pack}" › "${group}"` : `Moved ${what} to "${pack}"`;
}

export function useLibraryActions(surface: Surface, moves?: MoveFunctions): LibraryActions {
  const ctx = useManager();
  const menu = useMenu();
  const [ask, setAsk] = useState<Ask | null>(null);
  const latest = useRef(ctx);
  latest.current = ctx;

  const byIds = (ids: ReadonlySet<string>): Snippet[] => latest.current.snippets.filter((s) => ids.has(s.id));

  const copy = async (text: string, done: string): Promise<void> => {
    try {
      await invoke("set_clipboard_text", { text });
      showSuccess(done);
    } catch (error) {
      showError(`Couldn't copy: ${errorText(error)}`);
    }
  };

  const togglePin = useCallback(async (idsIn: Iterable<string>) => {
    const c = latest.current;
    const ids = new Set(idsIn);
    const chosen = c.snippets.filter((s) => ids.has(s.id));
    if (chosen.length === 0) return;
    if (chosen.every((s) => s.pinned)) {
      try {
        await c.persist((list) => list.map((s) => (ids.has(s.id) ? withPin(s, false) : s)));
      } catch {
        return;
      }
      showSuccess(chosen.length === 1 ? "Unpinned" : `Unpinned ${chosen.length}`);
      return;
    }
    const plan = pinPlan(c.snippets, ids, PIN_LIMIT);
    if (!plan.ok) {
      showError(pinLimitMessage(plan.already, plan.room));
      return;
    }
    const now = Date.now();
    try {
      await c.persist((list) => list.map((s) => (ids.has(s.id) ? withPin(s, true, now) : s)));
    } catch {
      return;
    }
    showSuccess(plan.toPin === 1 ? "Pinned" : `Pinned ${plan.toPin}`);
  }, []);

  const moveTo = async (ids: ReadonlySet<string>, pack: string, group: string): Promise<void> => {
    try {
      await latest.current.persist((list) => list.map((s) => (ids.has(s.id) ? { ...s, pack, group } : s)));
    } catch {
      return;
    }
    showSuccess(movedMessage(String(ids.size), pack, group));
  };

  const moveRows = (ids: ReadonlySet<string>, x: number, y: number): MenuEntry[] => {
    const c = latest.current;
    const chosen = byIds(ids);
    const single = chosen.length === 1 ? chosen[0] : undefined;
    const entries: MenuEntry[] = c.packNames().map((pack): MenuEntry => {
      const locked = c.isLocked(pack);
      const groups = groupsIn(c.snippets, pack, DEFAULT_PACK_NAME);
      const here = single && packOf(single) === pack;
      return {
        kind: "submenu",
        label: locked ? `🔒 ${pack}` : pack,
        disabled: locked,
        ...(locked ? { hint: "Locked — unlock it from its header menu" } : {}),
        run: () => void moveTo(ids, pack, ""),
        items: [
          header(pack, true),
          {
            kind: "item",
            label: "No group",
            run: () => void moveTo(ids, pack, ""),
            ...(single ? { checked: !!here && !single.group } : {}),
          },
          ...groups.map(
            (g): MenuEntry => ({
              kind: "item",
              label: g,
              run: () => void moveTo(ids, pack, g),
              ...(single ? { checked: !!here && single.group === g } : {}),
            }),
          ),
          sep,
          {
            kind: "item",
            label: "New group…",
            run: () => {
              menu.open(x, y, [
                header(`New group in ${pack}`),
                {
                  kind: "input",
                  placeholder: "Group name — Enter to move",
                  onSubmit: (name) => {
                    if (name) void moveTo(ids, pack, name);
                  },
                },
              ]);
              return "keep";
            },
          },
        ],
      };
    });
    if (chosen.some((s) => s.group)) {
      entries.push({
        kind: "item",
        label: "Ungroup",
        run: async () => {
          try {
            await latest.current.persist((list) => list.map((s) => (ids.has(s.id) ? { ...s, group: "" } : s)));
          } catch {
            return;
          }
          showSuccess(ids.size === 1 ? "Ungrouped" : `Ungrouped ${ids.size}`);
        },
      });
    }
    return entries;
  };

  const renamePack = useCallback(
    async (from: string, to: string): Promise<boolean> => {
      const c = latest.current;
      const fresh = c.renaming?.fresh === true && c.renaming.name === from;
      c.setRenaming(null);
      if (!to || to === from) return false;
      const clash = c.packNames().find((n) => n !== from && n.toLowerCase() === to.toLowerCase());
      if (clash !== undefined) {
        showError(`Pack "${clash}" already exists`);
        return false;
      }
      try {
        await c.renamePack(from, to);
      } catch {
        return false;
      }
      showSuccess(fresh ? `Pack "${to}" created` : `Renamed to "${to}"`);
      return true;
    },
    [],
  );

  const renameGroup = useCallback(async (pack: string, from: string, to: string): Promise<void> => {
    const c = latest.current;
    c.setRenamingGroup(null);
    if (!to || to === from) return;
    const merge = c.snippets.some((s) => packOf(s) === pack && s.group === to);
    const moved = new Set(c.snippets.filter((s) => packOf(s) === pack && s.group === from).map((s) => s.id));
    try {
      await c.persist((list) => list.map((s) => (moved.has(s.id) ? { ...s, group: to } : s)));
    } catch {
      return;
    }
    const v = c.view;
    if (v.kind === "overview" && v.focus.pack === pack && v.focus.group === from) c.openOverview({ pack, group: to });
    c.carryGroupFold(pack, from, to);
    if (merge) {
      showUndo(`Merged "${from}" into "${to}"`, () => {
        void latest.current
          .persist((list) => list.map((s) => (moved.has(s.id) ? { ...s, group: from } : s)))
          .then(() => showSuccess("Restored"), () => {});
      });
    } else {
      showSuccess(`Renamed to "${to}"`);
    }
  }, []);

  const newPack = useCallback(async (): Promise<void> => {
    const c = latest.current;
    const name = freeName("New pack", c.packNames());
    if (!(await c.addPack(name, { quiet: true }))) return;
    c.openOverview({ pack: name });
    c.setRenaming({ name, surface: "overview", fresh: true });
  }, []);

  const newGroupIn = async (pack: string): Promise<void> => {
    const c = latest.current;
    const name = freeName("New group", groupsIn(c.snippets, pack, DEFAULT_PACK_NAME));
    if (!(await c.newPrompt({ pack, group: name }))) return;
    c.openOverview({ pack, group: name });
    c.setRenamingGroup({ key: groupKey(pack, name), surface: "overview" });
  };

  const openPackCtx = (x: number, y: number, pack: string, count: number): void => {
    const c = latest.current;
    const entry = c.packMeta.find((p) => p.name === pack);
    const locked = entry?.locked === true;
    const entries: MenuEntry[] = [header(pack, true)];
    if (surface === "sidebar" && moves) {
      entries.push(
        ...moveItems("pack", (step) => moves.canMovePack(pack, step), (step) => moves.movePack(pack, step)),
      );
    }
    entries.push(
      { kind: "item", label: "Rename", run: () => c.setRenaming({ name: pack, surface, fresh: false }) },
      {
        kind: "item",
        label: locked ? "Unlock" : "Lock",
        run: async () => {
          try {
            await c.setPackLocked(pack, !locked);
          } catch {
            return;
          }
          showSuccess(locked ? `Pack "${pack}" unlocked` : `Pack "${pack}" locked`);
        },
      },
      {
        kind: "submenu",
        label: "Colour",
        items: [
          header("Colour"),
          {
            kind: "item",
            label: "None",
            checked: !entry?.color,
            run: async () => {
              try {
                await c.setPackColor(pack, null);
              } catch {
                return;
              }
              showSuccess(`Colour removed from "${pack}"`);
            },
          },
          ...PACK_COLORS.map(
            (color): MenuEntry => ({
              kind: "item",
              label: color.label,
              checked: entry?.color === color.id,
              run: async () => {
                try {
                  await c.setPackColor(pack, color.id);
                } catch {
                  return;
                }
                showSuccess(`Pack "${pack}" coloured ${color.label.toLowerCase()}`);
              },
            }),
          ),
        ],
      },
      {
        kind: "item",
        label: "Export to clipboard",
        run: () =>
          void copy(
            packExportText(pack, c.snippets.filter((s) => packOf(s) === pack)),
            `Pack "${pack}" copied to clipboard`,
          ),
      },
      {
        kind: "item",
        label: "Export to file…",
        run: async () => {
          try {
            const text = packExportText(pack, latest.current.snippets.filter((s) => packOf(s) === pack));
            const path = await invoke<string | null>("export_pack_file", { name: pack, text });
            if (path) showSuccess(`Pack "${pack}" saved to ${path}`);
          } catch (error) {
            showError(`Couldn't save the file: ${errorText(error)}`);
          }
        },
      },
    );
    const path = entry?.path;
    if (path) {
      entries.push(
        {
          kind: "item",
          label: "Copy file path",
          run: async () => {
            try {
              await invoke("set_clipboard_text", { text: path });
              showSuccess("Path copied");
            } catch (error) {
              showError(`Couldn't copy the path: ${errorText(error)}`);
            }
          },
        },
        {
          kind: "item",
          label: "Show in folder",
          run: async () => {
            try {
              await invoke("show_in_folder", { path });
            } catch (error) {
              showError(`Couldn't open the folder: ${errorText(error)}`);
            }
          },
        },
      );
    } else {
      entries.push({
        kind: "item",
        label: "Create pack file…",
        hint: "For sharing",
        run: async () => {
          try {
            await c.addPackFile(pack);
            showSuccess(`"${pack}" now has a file`);
          } catch (error) {
            showError(`Couldn't create a file for "${pack}": ${errorText(error)}`);
          }
        },
      });
    }
    entries.push(
      sep,
      {
        kind: "item",
        label: locked ? "New group (locked)" : "New group…",
        disabled: locked,
        ...(locked ? { hint: LOCK_HINT_PACK } : {}),
        run: () => {
          menu.open(x, y, [
            header(`New group in ${pack}`),
            {
              kind: "input",
              placeholder: "Group name — Enter creates a first prompt in it",
              onSubmit: (name) => {
                if (name) void latest.current.newPrompt({ pack, group: name });
              },
            },
          ]);
          return "keep";
        },
      },
      {
        kind: "item",
        label: locked ? "Delete (locked)" : "Delete pack…",
        danger: true,
        disabled: locked,
        ...(locked ? { hint: LOCK_HINT_PACK } : {}),
        run: () => setAsk({ kind: "pack", name: pack, count }),
      },
      sep,
      {
        kind: "item",
        label: "New pack…",
        run: () => {
          menu.open(x, y, [
            header("New pack"),
            {
              kind: "input",
              placeholder: "Pack name — Enter to create",
              onSubmit: (name) => {
                if (name) void latest.current.addPack(name);
              },
            },
          ]);
          return "keep";
        },
      },
    );
    menu.open(x, y, entries);
  };

  const openGroupCtx = (x: number, y: number, pack: string, group: string, count: number): void => {
    const c = latest.current;
    const locked = c.isLocked(pack);
    const entries: MenuEntry[] = [header(`${pack} › ${group}`, true)];
    if (surface === "sidebar" && moves) {
      entries.push(
        ...moveItems(
          "group",
          (step) => moves.canMoveGroup(pack, group, step),
          (step) => moves.moveGroup(pack, group, step),
        ),
        sep,
      );
    }
    const members = (): Set<string> =>
      new Set(latest.current.snippets.filter((s) => packOf(s) === pack && s.group === group).map((s) => s.id));
    entries.push(
      {
        kind: "item",
        label: locked ? "New prompt (locked)" : "New prompt",
        disabled: locked,
        ...(locked ? { hint: LOCK_HINT } : {}),
        run: () => void c.newPrompt({ pack, group }),
      },
      sep,
      {
        kind: "item",
        label: "Rename group",
        run: () => c.setRenamingGroup({ key: groupKey(pack, group), surface }),
      },
      {
        kind: "item",
        label: "Ungroup prompts",
        run: async () => {
          const ids = members();
          try {
            await latest.current.persist((list) => list.map((s) => (ids.has(s.id) ? { ...s, group: "" } : s)));
          } catch {
            return;
          }
          showUndo(`Ungrouped ${count} ${count === 1 ? "prompt" : "prompts"} from "${group}"`, () => {
            void latest.current
              .persist((list) => list.map((s) => (ids.has(s.id) ? { ...s, group } : s)))
              .then(() => showSuccess("Restored"), () => {});
          });
        },
      },
      sep,
      {
        kind: "item",
        label: locked ? "Delete (locked)" : "Delete group…",
        danger: true,
        disabled: locked,
        ...(locked ? { hint: LOCK_HINT } : {}),
        run: () => setAsk({ kind: "group", pack, group, count }),
      },
    );
    menu.open(x, y, entries);
  };

  const openRowCtx = (x: number, y: number, idsIn: Iterable<string>): void => {
    const ids = new Set(idsIn);
    const chosen = byIds(ids);
    const s = ids.size;
    const single = s === 1 ? chosen[0] : undefined;
    const entries: MenuEntry[] = [
      s === 1 ? header(single?.title || "1 prompt", true) : header(`${s} prompts`),
    ];
    if (surface === "sidebar" && moves && single) {
      entries.push(
        ...moveItems("row", (step) => moves.canMoveRow(single.id, step), (step) => moves.moveRow(single.id, step)),
      );
    }
    const allPinned = chosen.length > 0 && chosen.every((p) => p.pinned);
    const word = allPinned ? "Unpin" : "Pin";
    entries.push(
      { kind: "item", label: s === 1 ? word : `${word} ${s}`, run: () => void togglePin(ids) },
      header("Move to"),
      ...moveRows(ids, x, y),
      sep,
      {
        kind: "item",
        label: "Add tag…",
        run: () => {
          menu.open(x, y, [
            header(`Add tag to ${s} ${s === 1 ? "prompt" : "prompts"}`),
            {
              kind: "input",
              placeholder: "Tag name — Enter to add",
              onSubmit: (text) => {
                const tag = normalizeTag(text);
                if (!tag) return;
                void latest.current
                  .persist((list) =>
                    list.map((p) =>
                      ids.has(p.id) && !(p.tags ?? []).includes(tag) ? { ...p, tags: [...(p.tags ?? []), tag] } : p,
                    ),
                  )
                  .then(() => showSuccess(`Tagged ${s} with #${tag}`), () => {});
              },
            },
          ]);
          return "keep";
        },
      },
      {
        kind: "item",
        label: "Export selection",
        run: () => {
          const inOrder = [...ids]
            .map((id) => latest.current.snippets.find((p) => p.id === id))
            .filter((p): p is Snippet => p !== undefined);
          void copy(packExportText("Selection", inOrder), `Copied ${plural(inOrder.length, "prompt")} to clipboard`);
        },
      },
      sep,
      {
        kind: "item",
        label: s === 1 ? "Delete…" : `Delete ${plural(s, "prompt")}…`,
        danger: true,
        run: () => setAsk({ kind: "prompts", ids: [...ids], title: single?.title || "(untitled)" }),
      },
    );
    menu.open(x, y, entries);
  };

  const openMoveTo = (x: number, y: number, id: string): void => {
    menu.open(x, y, [header("Move to"), ...moveRows(new Set([id]), x, y)]);
  };

  const openNewMenu = (x: number, y: number): void => {
    const c = latest.current;
    const packs = c.packNames();
    const none: MenuEntry[] = [header("No packs yet — make one first")];
    const groupRows: MenuEntry[] = packs.length
      ? [
          header("In pack"),
          ...packs.map((pack): MenuEntry => {
            const locked = c.isLocked(pack);
            return {
              kind: "item",
              label: locked ? `${pack} (locked)` : pack,
              disabled: locked,
              ...(locked ? { hint: LOCK_HINT } : {}),
              run: () => void newGroupIn(pack),
            };
          }),
        ]
      : none;
    const promptRows: MenuEntry[] = packs.length
      ? [
          header("In pack or group"),
          ...packs.flatMap((pack): MenuEntry[] => {
            const locked = c.isLocked(pack);
            const lock = locked ? { disabled: true, hint: LOCK_HINT } : {};
            return [
              {
                kind: "item",
                label: locked ? `${pack} (locked)` : pack,
                ...lock,
                run: () => void latest.current.newPrompt({ pack }),
              },
              ...groupsIn(c.snippets, pack, DEFAULT_PACK_NAME).map(
                (group): MenuEntry => ({
                  kind: "item",
                  label: group,
                  indent: true,
                  ...lock,
                  run: () => void latest.current.newPrompt({ pack, group }),
                }),
              ),
            ];
          }),
        ]
      : none;
    menu.open(x, y, [
      { kind: "item", label: "Pack", run: () => void newPack() },
      { kind: "submenu", label: "Group", items: groupRows },
      { kind: "submenu", label: "Prompt", items: promptRows },
      sep,
      { kind: "item", label: "Generate pack with AI…", run: () => c.openGenerate() },
    ]);
  };

  const confirm = async (request: Ask): Promise<void> => {
    const c = latest.current;
    try {
      if (request.kind === "prompts") {
        const n = request.ids.length;
        await c.deleteWithUndo(
          request.ids,
          n === 1 ? `Deleted "${request.title}"` : `Deleted ${plural(n, "prompt")}`,
        );
      } else if (request.kind === "pack") {
        await c.deletePack(request.name);
      } else {
        const ids = c.snippets.filter((s) => packOf(s) === request.pack && s.group === request.group).map((s) => s.id);
        await c.deleteWithUndo(ids, `Deleted group "${request.group}" (${plural(ids.length, "prompt")})`);
      }
    } catch {
      // Reported by the operation.
    }
  };

  const renaming = ctx.renaming?.surface === surface ? ctx.renaming : null;
  const renamingGroup = ctx.renamingGroup?.surface === surface ? ctx.renamingGroup : null;

  const element = (
    <>
      {menu.element}
      <ConfirmDialog
        ask={ask}
        onClose={() => setAsk(null)}
        onConfirm={(request) => {
          setAsk(null);
          void confirm(request);
        }}
      />
    </>
  );

  const stable = useMemo(() => ({ togglePin, renamePack, renameGroup, newPack }), [togglePin, renamePack, renameGroup, newPack]);

  return {
    ...stable,
    openPackCtx,
    openGroupCtx,
    openRowCtx,
    openMoveTo,
    openNewMenu,
    askDeletePrompts: (ids) => {
      const list = [...ids];
      const title = latest.current.snippets.find((s) => s.id === list[0])?.title || "(untitled)";
      setAsk({ kind: "prompts", ids: list, title });
    },
    askDeletePack: (name, count) => setAsk({ kind: "pack", name, count }),
    renaming,
    setRenaming: ctx.setRenaming,
    renamingGroup,
    setRenamingGroup: ctx.setRenamingGroup,
    menuOpen: menu.isOpen,
    element,
  };
}
