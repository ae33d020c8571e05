// A megabyte prompt and a megabyte clipboard: rows draw and highlight an excerpt, the
// paste takes the whole text.
import { test, expect } from "./harness";
import { option, POPUP_LIBRARY, popupHidden, search, summonPopup } from "./popup-kit";

test.use(POPUP_LIBRARY);
test.describe.configure({ timeout: 120_000 });

const filler = (n: number) => "lorem ipsum dolor sit amet,\n\tconsectetur ".repeat(Math.ceil(n / 40)).slice(0, n);
const LONG_TEXT = `${filler(1_000_000)} the zanzibar quokka waits here. ${filler(2000)}`;

test("a megabyte prompt is found by a word near its end, highlighted in its excerpt, and pasted whole", async ({ host, windows, context }) => {
  await host.invoke("popup", "add_snippet", {
    snippet: { id: "p-long", title: "Long brief", text: LONG_TEXT, tags: [], pack: "Work", group: "", configValues: {}, uses: 0, pinned: false, pinnedAt: 0 },
  });
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.type("quokka");
  const row = option(popup, "Long brief");
  await expect(row).toBeVisible();
  await expect(row.locator("[data-match]")).toHaveText(["quokka"]);
  // The row holds an excerpt around the hit, not the megabyte.
  const shown = await row.locator("bdi").last().evaluate((el) => el.textContent ?? "");
  expect(shown.startsWith("…")).toBe(true);
  expect(shown).toContain("the zanzibar quokka waits here.");
  expect(shown.length).toBeLessThanOrEqual(401);
  await popup.keyboard.press("Enter");
  await popup.clock.runFor(100);
  await popupHidden(host);
  expect((await host.clipboard()).text).toBe(LONG_TEXT);
});

test("a megabyte clipboard: the line shows its ends and count, a {clipboard} prompt pastes all of it", async ({ host, windows, context }) => {
  const clip = `first line\n${filler(1_000_000)}\nlast line`;
  await host.setClipboard(clip);
  const popup = await summonPopup(host, windows, context);
  const line = popup.locator("#clipboard-line");
  await expect(line).toHaveAttribute("data-clipboard", "ends");
  await expect(line).toContainText("first line");
  await expect(line).toContainText("last line");
  const lines = (clip.match(/\n/g)?.length ?? 0) + 1;
  await expect(line).toContainText(`${lines.toLocaleString("en")} lines`);
  await popup.keyboard.type("review this");
  await expect(search(popup)).toHaveValue("review this");
  await popup.keyboard.press("Enter");
  await popup.clock.runFor(100);
  await popupHidden(host);
  expect((await host.clipboard()).text).toBe(`Review the diff below.\n\n${clip}`);
});
