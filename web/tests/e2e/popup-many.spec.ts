// The popup's search over a library of thousands of prompts, whose ranking runs after
// the keys: what shows and what a key acts on are those of the query typed.
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { generate } from "../../src/core/benchLibrary";
import { rankSnippets } from "../../src/core/rank";
import { test, expect } from "./harness";
import { POPUP_VIEWPORT, search, selected, status, summonPopup } from "./popup-kit";

// With prompts whose bodies are of the narrowest characters, blanks and marks.
const narrow = ["i", "l.", "i ", "|'"].map((unit, k) => ({ id: `narrow-${k}`, title: `Narrow body ${k}`, text: unit.repeat(2000), tags: [] as string[] }));
const library = [...generate(3000, 46), ...narrow].map((s) => ({ configValues: {}, ...s, tags: [...(s.tags ?? [])] }));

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

async function settledOn(popup: import("@playwright/test").Page, query: string): Promise<void> {
  const { count } = matching(query);
  expect(count, query).not.toBe("0 prompts match");
  await expect(status(popup)).toHaveText(count);
}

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

test("the pack header held at the top of the list gives way to the next pack's header as it comes up under it", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  const list = popup.locator("#prompt-list");
  // Where the pack headers drawn stand, from the list's top edge: the one held at the
  // top (when any) and the next one below it.
  const headers = (): Promise<{ held: { top: number; bottom: number } | null; next: number | null }> =>
    list.evaluate((el) => {
      const top = el.getBoundingClientRect().top;
      const all = [...el.querySelectorAll<HTMLElement>('[data-header="pack"]')];
      const isHeld = (h: HTMLElement) => getComputedStyle(h.closest("[data-index]")!).position === "sticky";
      const held = all.find(isHeld)?.getBoundingClientRect();
      const next = all.filter((h) => !isHeld(h)).map((h) => h.getBoundingClientRect().top - top).find((at) => at > -1);
      return { held: held ? { top: held.top - top, bottom: held.bottom - top } : null, next: next ?? null };
    });
  // Scrolled down until a pack header is drawn below the one held at the top.
  const both = async () => {
    const h = await headers();
    return h.held !== null && h.next !== null && h.next > 60;
  };
  for (let i = 0; i < 400 && !(await both()); i++) await list.evaluate((el) => (el.scrollTop += el.clientHeight / 3));
  for (const under of [40, 20, 8, 1]) {
    const { next } = await headers();
    await list.evaluate((el, by) => (el.scrollTop += by), next! - under);
    await expect.poll(async () => Math.round((await headers()).next ?? -1)).toBe(under);
    // The held header ends where the next one starts, or above: no row of the next
    // pack stands under the last pack's name.
    const { held } = await headers();
    expect(held, `${under} px`).not.toBeNull();
    expect(held!.bottom, `${under} px`).toBeLessThanOrEqual(under + 0.5);
  }
});

test("over thousands of results the selection walks past the rows drawn, and ↑ from the first wraps to the last match, each row in view", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await search(popup).focus();
  await popup.keyboard.type("the");
  const ranked = rankSnippets("the", library);
  await expect(status(popup)).toHaveText(`${ranked.length} prompts match`);
  const walk = async (key: string, times: number) => {
    for (let i = 0; i < times; i++) await popup.keyboard.press(key);
  };
  await walk("ArrowDown", 40);
  await expect(selected(popup)).toHaveAccessibleName(ranked[40]!.s.title!);
  await expect(selected(popup)).toBeInViewport({ ratio: 1 });
  await walk("ArrowUp", 41);
  await expect(selected(popup)).toHaveAccessibleName(ranked.at(-1)!.s.title!);
  await expect(selected(popup)).toBeInViewport({ ratio: 1 });
  await walk("ArrowDown", 1);
  await expect(selected(popup)).toHaveAccessibleName(ranked[0]!.s.title!);
  await expect(selected(popup)).toBeInViewport({ ratio: 1 });
  // Back at the first row, the list is back at its top, its title in view.
  await expect.poll(() => popup.locator("#prompt-list").evaluate((el) => el.scrollTop)).toBe(0);
  await expect(popup.locator("[data-section=results]")).toBeInViewport({ ratio: 1 });
});

test("rows drawn key by key, each row kept from the key before where it stands unchanged, match the rows drawn for the query at once", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  const box = search(popup);
  await box.focus();
  // Every attribute, text and mark of the rows in view, in list order (attributes in
  // name order: an element kept from before may have had them set in another order).
  const drawn = (): Promise<string[]> =>
    popup.locator("#prompt-list [role=option]").evaluateAll((els) => {
      const canon = (n: Node): string =>
        n instanceof Element
          ? `<${n.tagName}${[...n.attributes].map((a) => ` ${a.name}="${a.value}"`).sort().join("")}>${[...n.childNodes].map(canon).join("")}</>`
          : (n.textContent ?? "");
      return els
        .sort((a, b) => Number(a.parentElement!.getAttribute("data-index")) - Number(b.parentElement!.getAttribute("data-index")))
        .map(canon);
    });
  const settled = (query: string) => settledOn(popup, query);
  // The same rows stay at the top while their title marks grow, a tag term marks the
  // chips of the rows it keeps, and Backspace takes both back.
  let typed = "";
  for (const query of ["re", "rev", "revi", "review", "review #bug", "review #bu", "review"]) {
    while (!query.startsWith(typed)) {
      await popup.keyboard.press("Backspace");
      typed = typed.slice(0, -1);
    }
    for (const key of query.slice(typed.length)) await popup.keyboard.press(key);
    typed = query;
    await settled(query);
    const keyByKey = await drawn();
    await box.fill("");
    await expect(status(popup)).not.toHaveText(/match/);
    await box.fill(query);
    await settled(query);
    expect(await drawn(), query).toEqual(keyByKey);
  }
});

test("a row's body line is cut only where the line is full, even of the narrowest characters", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await search(popup).focus();
  await popup.keyboard.type("Narrow body");
  await settledOn(popup, "Narrow body");
  const lines = popup.locator("#prompt-list [role=option] bdi[dir=auto]");
  await expect(lines).toHaveCount(narrow.length);
  // Text past the line's end: it ends in the ellipsis, not before the line is full.
  const overflowing = await lines.evaluateAll((els) => els.map((el) => el.scrollWidth > el.clientWidth));
  expect(overflowing).toEqual(narrow.map(() => true));
});
