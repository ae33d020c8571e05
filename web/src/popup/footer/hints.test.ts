import { describe, expect, test } from "vitest";
import { emptyListText, fitHints, footerHints, statusText, type FooterMode, type StatusMode } from "./hints";

// Hints as "keys label[width]!" ("!" for the warning colour).
const say = (m: FooterMode, error = false) =>
  footerHints(m, error).map((h) => `${h.keys} ${h.label}${h.width ? `[${h.width}]` : ""}${h.warn ? "!" : ""}`);

describe("footer hints", () => {
  test.each<[string, FooterMode, boolean, string[]]>([
    ["list", { mode: "list", autoEnter: false, keptOpen: false, clipboardKey: true }, false,
      ["↵ paste", "Ctrl ↵ copy", "Tab actions[minor]", "→ preview[mid]", "← fold[wide]", "Ctrl ↓ clipboard[widest]", "Esc close"]],
    ["list without the clipboard key, error shown", { mode: "list", autoEnter: false, keptOpen: false, clipboardKey: false }, true,
      ["↵ paste", "Ctrl ↵ copy", "Tab actions[minor]", "→ preview[mid]", "← fold[wide]", "Esc dismiss"]],
    ["auto-enter prompt", { mode: "list", autoEnter: true, keptOpen: false, clipboardKey: true }, false,
      ["↵ paste and enter", "Ctrl ↵ copy[minor]", "Tab actions[wider]", "→ preview[widest]", "Esc close"]],
    ["kept open", { mode: "list", autoEnter: false, keptOpen: true, clipboardKey: true }, false,
      ["↵ paste", "Ctrl ↵ copy", "Tab actions[wider]", "→ preview[widest]", "Ctrl K kept open"]],
    ["kept open with an error: Esc dismisses", { mode: "list", autoEnter: false, keptOpen: true, clipboardKey: true }, true,
      ["↵ paste", "Ctrl ↵ copy", "Tab actions[wider]", "→ preview[widest]", "Esc dismiss"]],
    ["actions", { mode: "actions", armed: false, count: 5 }, false, ["↵ run", "1-5 pick", "Esc back"]],
    ["actions, delete armed", { mode: "actions", armed: true, count: 5 }, false, ["↵ delete", "Esc cancel"]],
    ["fill-in, Enter moves on", { mode: "fill", verb: "paste", empty: 2, entersSends: false, paste: true }, false,
      ["↵ next field", "Ctrl ↵ copy", "⇧ ↵ newline[minor]", "Esc back"]],
    ["fill-in, Enter sends with empty fields", { mode: "fill", verb: "paste", empty: 1, entersSends: true, paste: true }, false,
      ["↵ paste with 1 field empty!", "Ctrl ↵ copy[minor]", "⇧ ↵ newline[wider]", "Esc back[tiny]"]],
    ["fill-in as a copy, all filled", { mode: "fill", verb: "copy", empty: 0, entersSends: true, paste: false }, false,
      ["↵ copy", "⇧ ↵ newline[minor]", "Esc back"]],
    ["new prompt", { mode: "new" }, false, ["↵ save", "Esc back"]],
    ["viewer that scrolls", { mode: "viewer", failed: false, scrolls: true }, false,
      ["↑ ↓ scroll", "PgUp PgDn page[wide]", "Ctrl N new prompt[minor]", "Esc ↵ back"]],
    ["viewer after a failed paste", { mode: "viewer", failed: true, scrolls: true }, false,
      ["Ctrl V in the target[tiny]", "↑ ↓ scroll[minor]", "PgUp PgDn page[wider]", "Esc ↵ back"]],
    ["failed paste", { mode: "failed" }, true, ["Ctrl V in the target[tiny]", "↵ Esc dismiss"]],
    ["folded header", { mode: "header", folded: true }, false, ["→ ↵ unfold", "↑ ↓ move[minor]", "Esc close"]],
    ["open header", { mode: "header", folded: false }, false, ["← ↵ fold", "↑ ↓ move[minor]", "Esc close"]],
    ["no rows", { mode: "empty", clipboardEmpty: false }, false, ["Ctrl N new prompt", "Esc close"]],
    ["no rows, empty clipboard", { mode: "empty", clipboardEmpty: true }, false, ["Esc close"]],
    ["pastes without the clipboard", { mode: "noClipboard", autoEnter: true }, false,
      ["↵ enter without clipboard!", "Ctrl ↵ copy[minor]", "Tab actions[wider]", "→ preview[wider]", "Esc close[tiny]"]],
    ["keyboard preview that scrolls", { mode: "preview", scrolls: true }, false,
      ["↵ paste", "PgUp PgDn scroll", "← back", "Esc close[minor]"]],
  ])("%s", (_, mode, error, expected) => {
    expect(say(mode, error)).toEqual(expected);
  });
});

describe("status", () => {
  test.each<[StatusMode, string]>([
    [{ mode: "actions", title: "Fix", armed: false }, "Actions for Fix"],
    [{ mode: "actions", title: "Fix", armed: true }, "Really delete Fix? Enter deletes it, Escape cancels"],
    [{ mode: "fill", fields: 1, title: "Fix" }, "Fill in 1 field for Fix"],
    [{ mode: "new" }, "New prompt from clipboard"],
    [{ mode: "viewer", lines: 3 }, "Clipboard, 3 lines"],
    [{ mode: "header", name: "Work", folded: true, count: 1 }, "Work, folded, 1 prompt"],
    [{ mode: "list", rows: 4, query: false, keptOpen: true, folded: 0, emptyText: "-" }, "Kept open, 4 prompts"],
    [{ mode: "list", rows: 1, query: true, keptOpen: true, folded: 0, emptyText: "-" }, "1 prompt matches"],
    [{ mode: "list", rows: 2, query: true, keptOpen: false, folded: 0, emptyText: "-" }, "2 prompts match"],
    [{ mode: "list", rows: 2, query: false, keptOpen: false, folded: 1, emptyText: "-" }, "2 prompts, 1 section folded"],
    [{ mode: "list", rows: 0, query: false, keptOpen: false, folded: 2, emptyText: "-" }, "0 prompts, 2 sections folded"],
    [{ mode: "list", rows: 1, query: false, keptOpen: false, folded: 0, emptyText: "-" }, "1 prompt"],
    [{ mode: "list", rows: 0, query: true, keptOpen: false, folded: 0, emptyText: "No matches" }, "No matches"],
  ])("%j", (mode, text) => {
    expect(statusText(mode)).toBe(text);
  });

  test.each([
    [true, false, false, /^No prompts yet — .*choose Open Vellumo in the tray icon's menu to open the manager$/],
    [false, true, true, /^No matches — #tag, @pack and >group terms narrow the list; remove one to widen it$/],
    [false, false, true, /^No matches$/],
    [false, false, false, /^No matches — Ctrl\+N saves the clipboard as a new prompt$/],
  ])("empty list: library empty %s, terms %s, clipboard empty %s", (lib, terms, clip, text) => {
    expect(emptyListText(lib, terms, clip)).toMatch(text);
  });
});

describe("hints that fit the bar", () => {
  const list = footerHints({ mode: "list", autoEnter: false, keptOpen: false, clipboardKey: true }, false);
  // Every hint 50 px wide, 10 px apart: n hints need 60n - 10.
  const widths = list.map(() => 50);
  test.each<[number, string[]]>([
    [1000, ["paste", "copy", "actions", "preview", "fold", "clipboard", "close"]],
    [409, ["paste", "copy", "actions", "preview", "fold", "close"]],
    [349, ["paste", "copy", "actions", "preview", "close"]],
    [289, ["paste", "copy", "actions", "close"]],
    [229, ["paste", "copy", "close"]],
    // Past every mark, the unmarked give way from the end, the last one last.
    [169, ["paste", "close"]],
    [109, ["close"]],
    [49, []],
  ])("%i px", (room, shown) => {
    const fit = fitHints(list, widths, room, 10);
    expect(list.filter((_, i) => fit[i]).map((h) => h.label)).toEqual(shown);
  });

  test("a wide hint gives way before a narrower one with a mark that drops later", () => {
    const hs = footerHints({ mode: "fill", verb: "paste", empty: 1, entersSends: true, paste: true }, false);
    // "newline" is wider-marked, "copy" minor, "back" tiny: newline goes first.
    const fit = fitHints(hs, [150, 60, 80, 40], 300, 10);
    expect(hs.filter((_, i) => fit[i]).map((h) => h.label)).toEqual(["paste with 1 field empty", "copy", "back"]);
  });
});
