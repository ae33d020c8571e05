// The popup's search over a library of thousands of prompts, whose ranking runs after
// the keys: what shows and what a key acts on are those of the query typed.
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { generate } from "../../src/core/benchLibrary";
import { rankSnippets } from "../../src/core/rank";
import { test, expect } from "./harness";
import { POPUP_VIEWPORT, search, selected, status, summonPopup } from "./popup-kit";

const library = generate(3000, 46).map((s) => ({ configValues: {}, ...s, tags: [...(s.tags ?? [])] }));

function fixture(): string {
  const dir = mkdtempSync(join(tmpdir(), "vellumo-popup-many-"));
  writeFileSync(join(dir, "snippets.json"), JSON.stringify(library));
  writeFileSync(join(dir, "config.json"), JSON.stringify({ hotkey: "ctrl+shift+space", popupSeen: true }));
  return dir;
}

test.use({ hostOptions: { fixture: fixture() }, viewport: POPUP_VIEWPORT });
test.describe.configure({ timeout: 90_000 });

const rows = (popup: import("@playwright/test").Page): Promise<string[]> =>
  popup.locator("#prompt-list [role=option]").evaluateAll((els) =>
    els
      .sort((a, b) => Number(a.parentElement!.getAttribute("data-index")) - Number(b.parentElement!.getAttribute("data-index")))
      .map((el) => el.getAttribute("aria-label") ?? ""),
  );

const matching = (query: string) => {
  const ranked = rankSnippets(query, library);
  return { count: `${ranked.length} prompts match`, first: ranked.slice(0, 6).map((e) => e.s.title) };
};

test("keys typed at once, with Backspaces, end on the last query's list, and Enter right after them picks its first prompt", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await search(popup).focus();
  // Each line typed without a pause, then Enter before anything else: the rankings of
  // the keys before it are dropped, and Enter acts on the list of the whole line.
  for (const [line, query] of [["the re", "the re"], ["plan\b\b\b\bsec", "sec"], ["revi", "revi"]] as const) {
    for (const key of line) await popup.keyboard.press(key === "\b" ? "Backspace" : key);
    await popup.keyboard.press("Enter");
    const { count, first } = matching(query);
    await expect(popup.getByRole("form", { name: `Fill in ${first[0]}` })).toBeVisible();
    await popup.keyboard.press("Escape");
    await expect(status(popup)).toHaveText(count);
    expect((await rows(popup)).slice(0, first.length)).toEqual(first);
    await expect(selected(popup)).toHaveAccessibleName(first[0]!);
    await popup.keyboard.press("Control+a");
    await popup.keyboard.press("Backspace");
    await expect(status(popup)).not.toHaveText(/match/);
  }
});
