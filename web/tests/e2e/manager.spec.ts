// The manager page against the real native side.
import { test, expect } from "./harness";

test.use({ hostOptions: { fixture: "small-library" } });

test("the manager page opens with its opening intent and reads the config", async ({ host, windows }) => {
  await host.showManager({ edit: "fx-standup" });
  const main = await windows.open("main");
  expect(await main.evaluate(() => (window as unknown as { __VELLUMO_OPENING__: unknown }).__VELLUMO_OPENING__)).toEqual(
    { edit: "fx-standup" },
  );
  // The page's own start-up reads the config through its door, answered from the fixture.
  await expect.poll(() => windows.calls("main").find((c) => c.command === "get_config")?.envelope).toContain(
    '"hotkey":"ctrl+shift+space"',
  );
  const config = await main.evaluate(() => window.__VELLUMO_IPC__!.invoke("get_config", {}));
  expect(config).toMatchObject({ hotkey: "ctrl+shift+space", packs: [{ name: "Work", locked: false }] });
});

// A first opening: the page's storage holds no copy of the settings yet, which say
// "system" on a light desktop. The page draws before it has read them (over a large
// library, for most of a second); its root must never be dark meanwhile.
test("a first opening draws in the settings' colours before the page has read them", async ({ host, windows, context }) => {
  await context.addInitScript(() => {
    // The root's class at every change and once the page's scripts have run; the root
    // element may not exist yet here, the document does.
    const seen: string[] = [];
    (window as unknown as { __rootClasses: string[] }).__rootClasses = seen;
    new MutationObserver((records) => {
      for (const r of records) {
        if (r.target === document.documentElement) seen.push(r.oldValue ?? "", document.documentElement.className);
      }
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ["class"], attributeOldValue: true });
    document.addEventListener("DOMContentLoaded", () => seen.push(document.documentElement.className));
  });
  await host.showManager();
  const main = await windows.open("main");
  // The settings read and copied into the page's storage.
  await expect.poll(() => main.evaluate(() => localStorage.getItem("theme"))).toBe("system");
  const seen = await main.evaluate(() => (window as unknown as { __rootClasses: string[] }).__rootClasses);
  expect(seen.length).toBeGreaterThan(0);
  expect(seen.filter((c) => c.split(/\s+/).includes("dark"))).toEqual([]);
});
