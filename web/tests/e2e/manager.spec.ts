// The manager page against the real native side.
import { test, expect } from "./harness";

test.use({ hostOptions: { fixture: "small-library" } });

test("the manager page opens with its opening intent and reads the config", async ({ host, windows }) => {
  await host.showManager({ edit: "fx-standup" });
  const main = await windows.open("main");
  await expect(main.locator("#root")).not.toBeEmpty();
  expect(await main.evaluate(() => (window as unknown as { __VELLUMO_OPENING__: unknown }).__VELLUMO_OPENING__)).toEqual(
    { edit: "fx-standup" },
  );
  const config = await main.evaluate(() => window.__VELLUMO_IPC__!.invoke("get_config", {}));
  expect(config).toMatchObject({ hotkey: "ctrl+shift+space", packs: [{ name: "Work", locked: false }] });
});
