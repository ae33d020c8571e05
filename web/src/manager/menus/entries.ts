// What a context menu is made of. A surface builds a list of entries and opens it at
// a point; `run` returning "keep" leaves the menu open (a row that replaces the menu
// with an input in the same place).

export type RunResult = "keep" | void | Promise<void>;

export type MenuEntry =
  | { kind: "header"; text: string; name?: boolean }
  | { kind: "sep" }
  | { kind: "input"; placeholder: string; onSubmit(text: string): void }
  | {
      kind: "submenu";
      label: string;
      items: MenuEntry[];
      disabled?: boolean;
      hint?: string;
      run?: () => RunResult;
    }
  | {
      kind: "item";
      label: string;
      run: () => RunResult;
      disabled?: boolean;
      hint?: string;
      danger?: boolean;
      indent?: boolean;
      checked?: boolean;
    };

export const header = (text: string, name = false): MenuEntry => ({ kind: "header", text, name });
export const sep: MenuEntry = { kind: "sep" };

// Where a menu goes: inside the window, `margin` pixels from its right and bottom
// edges and at least 4 from its left and top.
export function placeMenu(
  x: number,
  y: number,
  width: number,
  height: number,
  windowWidth: number,
  windowHeight: number,
): { left: number; top: number } {
  return {
    left: Math.max(4, Math.min(x, windowWidth - width - 8)),
    top: Math.max(4, Math.min(y, windowHeight - height - 8)),
  };
}

// Where a submenu goes: beside its row, or on the left of the main menu when it would
// leave the window on the right; its top clamped as a menu's.
export function placeSubmenu(
  row: { right: number; top: number },
  menuLeft: number,
  width: number,
  height: number,
  windowWidth: number,
  windowHeight: number,
): { left: number; top: number } {
  const right = row.right + 2;
  const left = right + width > windowWidth - 8 ? Math.max(4, menuLeft - width - 2) : right;
  return { left, top: Math.max(4, Math.min(row.top - 4, windowHeight - height - 8)) };
}
