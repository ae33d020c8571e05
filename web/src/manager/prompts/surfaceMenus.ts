// TEMPORARY seam: the menus and in-place renames of the library actions, until the
// shared actions land; each view reads them through this one hook.
import type { ReactNode } from "react";

export interface SurfaceMenus {
  openPackCtx(x: number, y: number, pack: string, count: number): void;
  openGroupCtx(x: number, y: number, pack: string, group: string, count: number): void;
  openRowCtx(x: number, y: number, ids: ReadonlySet<string>): void;
  openMoveTo(x: number, y: number, id: string): void;
  openNewMenu(x: number, y: number): void;
  togglePin(ids: ReadonlySet<string>): void;
  renamePack(from: string, to: string): Promise<boolean>;
  renameGroup(pack: string, from: string, to: string): Promise<boolean>;
  element: ReactNode;
}

const none = () => {};

export function useSurfaceMenus(_surface: "editor" | "overview"): SurfaceMenus {
  return {
    openPackCtx: none,
    openGroupCtx: none,
    openRowCtx: none,
    openMoveTo: none,
    openNewMenu: none,
    togglePin: none,
    renamePack: async () => false,
    renameGroup: async () => false,
    element: null,
  };
}
