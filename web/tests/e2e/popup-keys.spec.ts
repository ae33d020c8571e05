// Where the keys land: keys typed at a popup on its way out, Shift+Tab, a focus that
// leaves and comes back without a hide, and the keys under the actions panel.
import { test, expect } from "./harness";
import { POPUP_LIBRARY, popupHidden, search, status, summonAgain, summonPopup } from "./popup-kit";

test.use(POPUP_LIBRARY);
test.describe.configure({ timeout: 90_000 });

test("keys typed after the page asked to hide are dropped, not replayed at the next summon", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  // Esc, h, i, Esc typed in one go: the three after the first reach a popup on its way out.
  await popup.keyboard.press("Escape");
  await popup.keyboard.type("hi");
  await popup.keyboard.press("Escape");
  await popupHidden(host);
  await summonAgain(host, popup, { reloaded: true });
  await expect(search(popup)).toHaveValue("");
  // The second Escape did not close this summon.
  await popup.clock.runFor(2000);
  expect((await host.window("popup"))?.visible).toBe(true);
  await expect(status(popup)).toHaveText("9 prompts");
  // Keys typed now are the user's.
  await popup.keyboard.type("loose");
  await expect(search(popup)).toHaveValue("loose");
});

test("Shift+Tab leaves the focus in the search box, and typing goes on", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.type("rev");
  await popup.keyboard.press("Shift+Tab");
  await expect(search(popup)).toBeFocused();
  await popup.keyboard.type("iew");
  await expect(search(popup)).toHaveValue("review");
  await expect(popup.getByRole("menu")).toHaveCount(0);
});

test("a focus lost while a button is held on the popup: keys typed once it is back go to the focused field", async ({ host, windows, context }) => {
  await host.setClipboard("Some text worth keeping");
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.press("Control+n");
  const title = popup.getByRole("form", { name: "New prompt from clipboard" }).getByRole("textbox", { name: "Title" });
  await expect(title).toBeFocused();
  await title.fill("");
  // The button is down inside the popup when it loses the focus: it stays up.
  const w = (await host.window("popup"))!;
  await host.setCursor(w.x + 20, w.y + 20, { pressed: true });
  await host.windowEvent("popup", "focus_lost");
  expect((await host.window("popup"))?.visible).toBe(true);
  await host.setCursor(w.x + 20, w.y + 20, { pressed: false });
  await host.windowEvent("popup", "focus");
  await popup.keyboard.type("XYZ");
  await expect(title).toHaveValue("XYZ");
  // Nothing held comes back later into the search query.
  await popup.clock.runFor(2000);
  await expect(title).toHaveValue("XYZ");
  await expect(search(popup)).toHaveValue("");
});

test("the actions panel takes the keys it shows; letters and Backspace do not reach the query; Ctrl+K keeps open", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.type("standup");
  await popup.keyboard.press("Tab");
  const menu = popup.getByRole("menu", { name: "Actions for Standup notes" });
  await expect(menu).toBeVisible();
  await popup.keyboard.type("xy");
  await popup.keyboard.press("Backspace");
  await popup.keyboard.press("Backspace");
  await expect(search(popup)).toHaveValue("standup");
  await expect(menu).toBeVisible();
  const keep = popup.getByRole("button", { name: "Keep open (Ctrl K)" });
  await popup.keyboard.press("Control+k");
  await expect(keep).toHaveAttribute("aria-pressed", "true");
  await expect(menu).toBeVisible();
  await popup.keyboard.press("Escape");
  await expect(menu).toBeHidden();
  await expect(search(popup)).toHaveValue("standup");
});
