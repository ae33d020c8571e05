// Where the keys land: keys typed at a popup on its way out or after it was hidden,
// Shift+Tab, a focus that leaves and comes back without a hide, keys typed before the
// summon's reload, and the keys under the actions panel.
import { test, expect } from "./harness";
import { holdReload, notice, POPUP_LIBRARY, popupHidden, recordWindowCalls, search, snippetsFile, status, summonAgain, summonPopup } from "./popup-kit";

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

// A pick that pastes closes the popup as Escape does: the keys typed after its Enter are
// handed back to the shell, for the window below (which gets them behind the paste). The
// shell takes only keys handed back after the close: the page tells it the close first.
// Typed while the summon's reload was still on its way, the keys are held and replayed,
// and the replayed Enter's close comes before the keys after it go back too. The order
// is read at the page: the test host's door may take calls made at once in another.
for (const reload of ["done", "held"]) {
  test(`keys typed after a pick's Enter go back to the shell after its close, with the summon's reload ${reload}`, async ({ host, windows, context }) => {
    await host.foreground(); // the window the paste goes to
    const popup = await summonPopup(host, windows, context);
    let letGo = () => {};
    if (reload === "held") {
      await popup.keyboard.press("Escape");
      letGo = await holdReload(popup);
      await summonAgain(host, popup);
    }
    const windowCalls = await recordWindowCalls(popup);
    const actionsBefore = (await host.effects()).windowActions.length;
    await popup.keyboard.type("standup");
    await popup.keyboard.press("Enter");
    await popup.keyboard.type("xy");
    letGo();
    // The pick's Enter has been taken (replayed, when held); its paste waits on the page's clock.
    await expect.poll(windowCalls).toContain("plugin:window|keys_go_back");
    await popup.clock.runFor(100);
    await popupHidden(host);
    const calls = (await windowCalls()).filter((c) => /keys_go_back|hand_back_key/.test(c));
    expect(calls).toEqual([
      "plugin:window|keys_go_back",
      ...["Enter false", "KeyX true", "KeyX false", "KeyY true", "KeyY false"].map((k) => `plugin:window|hand_back_key ${k}`),
    ]);
    // Each reached the shell.
    const actions = (await host.effects()).windowActions.slice(actionsBefore).filter((a) => /keys_go_back|hand_back_key/.test(a));
    expect(actions.sort()).toEqual(
      ["keys_go_back popup", ...["Enter up", "KeyX down", "KeyX up", "KeyY down", "KeyY up"].map((k) => `hand_back_key popup ${k}`)].sort(),
    );
  });
}

// The hotkey pressed while the program is still starting: the page loads into a window
// already shown, after that summon's "popup-shown" went out, and takes the keys typed
// at once all the same.
test("a page that loads into a popup already shown takes the keys typed at once", async ({ host, windows }) => {
  await host.pressHotkey();
  await host.releaseHotkey();
  expect((await host.window("popup"))?.visible).toBe(true);
  const popup = await windows.open("popup");
  await popup.keyboard.type("loose");
  await expect(search(popup)).toHaveValue("loose");
});

// WebKitGTK names Shift+Tab (X's ISO_Left_Tab) "Unidentified", with the Tab key's code.
for (const named of ["Tab", "Unidentified"]) {
  test(`Shift+Tab (key "${named}") leaves the focus in the search box, and typing goes on`, async ({ host, windows, context }) => {
    const popup = await summonPopup(host, windows, context);
    await popup.keyboard.type("rev");
    // The page takes it: WebKitGTK moves the focus out of the page with a Shift+Tab left
    // to it (this browser does not for a key it cannot name).
    await popup.evaluate(() => {
      const w = window as unknown as { tabTaken?: boolean };
      window.addEventListener("keydown", (e) => {
        if (e.key !== "Shift") w.tabTaken = e.defaultPrevented;
      });
    });
    if (named === "Tab") await popup.keyboard.press("Shift+Tab");
    else {
      const cdp = await context.newCDPSession(popup);
      const key = { key: "Unidentified", code: "Tab", windowsVirtualKeyCode: 9, modifiers: 8 };
      await cdp.send("Input.dispatchKeyEvent", { type: "rawKeyDown", ...key });
      await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...key });
    }
    expect(await popup.evaluate(() => (window as unknown as { tabTaken?: boolean }).tabTaken)).toBe(true);
    await expect(search(popup)).toBeFocused();
    await popup.keyboard.type("iew");
    await expect(search(popup)).toHaveValue("review");
    await expect(popup.getByRole("menu")).toHaveCount(0);
  });
}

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

// The real window hears "popup-shown" before its focus: keys typed at once after the
// hotkey wait for the summon's reload and act on the clipboard it read.
test("Ctrl+N and Enter typed at once after the hotkey save the clipboard just copied", async ({ host, windows, context }) => {
  await host.setClipboard("Yesterday's text");
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.press("Escape");
  await host.setClipboard("Release notes for the spring build");
  const letGo = await holdReload(popup);
  await summonAgain(host, popup);
  await popup.keyboard.press("Control+n");
  await popup.keyboard.press("Enter");
  await expect(popup.getByRole("form", { name: "New prompt from clipboard" })).toHaveCount(0);
  letGo();
  await expect(notice(popup)).toHaveText('Saved "Release notes for the spring build" to My prompts');
  const saved = (await snippetsFile(host)).find((s) => s.title === "Release notes for the spring build") as { text?: string } | undefined;
  expect(saved?.text).toBe("Release notes for the spring build");
});

// WebKit still delivers keys typed at the popup after its window was hidden (after the
// page heard visibilitychange): they are dropped, not replayed at the next summon.
test("keys that reach the page after its window was hidden never reach the next summon", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.press("Escape");
  await popupHidden(host);
  await expect.poll(() => popup.evaluate(() => document.visibilityState)).toBe("hidden");
  await popup.keyboard.type("i");
  await popup.keyboard.press("Escape");
  await summonAgain(host, popup, { reloaded: true });
  await popup.clock.runFor(2000);
  await expect(search(popup)).toHaveValue("");
  expect((await host.window("popup"))?.visible).toBe(true);
  await expect(status(popup)).toHaveText("9 prompts");
});

// Held keys go where they would have gone once the page was ready: after an Enter that
// opened the fill-in form, into its field, a held Ctrl+V too.
test("held keys are replayed into the form an earlier held key opened, Ctrl+V included", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.press("Escape");
  await host.setClipboard(" and then it broke");
  const letGo = await holdReload(popup);
  await summonAgain(host, popup);
  await popup.keyboard.type("bug report");
  await popup.keyboard.press("Enter");
  await popup.keyboard.type("open it");
  await popup.keyboard.press("Control+v");
  letGo();
  const form = popup.getByRole("form", { name: "Fill in Bug report" });
  await expect(form.getByRole("textbox", { name: "Steps" })).toHaveValue("open it and then it broke");
  await expect(search(popup)).toHaveValue("bug report");
});

// An input method's text does not reach the search box behind the actions panel.
test("text from an input method does not reach the query behind the actions panel", async ({ host, windows, context }) => {
  const popup = await summonPopup(host, windows, context);
  await popup.keyboard.type("standup");
  await popup.keyboard.press("Tab");
  await expect(popup.getByRole("menu", { name: "Actions for Standup notes" })).toBeVisible();
  await popup.keyboard.insertText("日本");
  await expect(search(popup)).toHaveValue("standup");
});
