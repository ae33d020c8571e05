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
