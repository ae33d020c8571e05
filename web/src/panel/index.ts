// The shared page script: what both pages take from the panel.

// --- Appearance and widget kit ---
import "./appearance.css";
export {
  CODE_FONTS,
  PALETTES,
  UI_FONTS,
  applyTheme,
  applyTheme as applyAppearance,
  codeFontStack,
  fontStack,
  isCompact,
  type FontEntry,
  type PaletteEntry,
} from "./appearance";
export { cn, type ClassValue } from "./cn";
export * from "./widgets";
// --- end of appearance and widget kit ---

// --- Page core, view state, pack choice and fold state ---
import { VellumoCore } from "../core";
// The pages' scripts read the core through this global as well as by import.
globalThis.VellumoCore = VellumoCore;
export { VellumoCore, isSaveError, type VellumoCoreApi } from "../core";
export { DEFAULT_PACK_NAME, defaultPack, isPackLocked, packNameList, type PackNameListOptions } from "./packChoice";
export { MANAGER_FOLD_KEYS, POPUP_FOLD_KEYS, foldState, toggleInSet, type FoldKeys, type FoldState } from "./fold";
export * from "./storage";
// --- end of page core, view state, pack choice and fold state ---

// --- Native bridge ---
export { NO_NATIVE_SIDE, invoke, invokeWritten, listen, type NativeBridge, type Unlisten } from "./bridge";
// --- end of native bridge ---
