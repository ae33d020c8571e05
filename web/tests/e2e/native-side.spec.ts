// What the harness guarantees the page tests: the real commands, files and revisions
// behind each page's door, refusals exactly as under the window shell, the program's
// clock and events under the test's control.
import type { Page } from "@playwright/test";
import { test, expect } from "./harness";

test.use({ hostOptions: { fixture: "small-library" } });

type Library = { revision: number; snippets: Record<string, unknown>[] };

const pageInvoke = (page: Page, name: string, args: Record<string, unknown> = {}) =>
  page.evaluate(
    ([n, a]) =>
      window.__VELLUMO_IPC__!.invoke(n, a).then(
        (ok) => ({ ok }),
        (error: unknown) => ({ error }),
      ),
    [name, args] as const,
  );

// Records the payloads of `event` in the page, read back with heard().
const hear = (page: Page, event: string) =>
  page.evaluate((name) => {
    const w = window as unknown as { heard?: Record<string, unknown[]> };
    const list: unknown[] = [];
    (w.heard ??= {})[name] = list;
    window.__VELLUMO_IPC__!.listen(name, (payload) => list.push(payload));
  }, event);
const heard = (page: Page, event: string) =>
  page.evaluate((name) => (window as unknown as { heard: Record<string, unknown[]> }).heard[name], event);

test("a stale save from the manager after the popup's paste changed the use count is refused, the files unchanged", async ({
  host,
  windows,
}) => {
  await host.showManager();
  const main = await windows.open("main");
  await host.foreground(); // the user goes back to the editor, where the paste goes
  const before = (await pageInvoke(main, "get_snippets")) as { ok: Library };
  expect(before.ok.revision).toBe(0);
  await hear(main, "snippets-changed");

  await host.pressHotkey();
  const popup = await windows.open("popup");
  const pasted = await pageInvoke(popup, "paste_snippet", { text: "Standup", paste: true, id: "fx-review" });
  expect(pasted).toEqual({ ok: "pasted" });
  await expect.poll(() => heard(main, "snippets-changed")).toEqual([1]);
  const files = await host.files();
  expect(JSON.parse(files["snippets.json"]!)[0]).toMatchObject({ id: "fx-review", uses: 4 });

  // The manager still holds revision 0 and saves an edit on top of it.
  const edited = before.ok.snippets.map((s) => (s.id === "fx-standup" ? { ...s, title: "Daily notes" } : s));
  const refused = await pageInvoke(main, "save_snippets", { snippets: edited, baseRevision: 0 });
  expect(refused).toEqual({ error: { kind: "stale", revision: 1 } });
  expect(await host.files()).toEqual(files);
});

test("a page's ungranted shell command is refused as the window shell refuses it", async ({ host, windows }) => {
  const popup = await windows.open("popup");
  expect(await pageInvoke(popup, "plugin:window|set_size", { width: 10, height: 10 })).toEqual({
    error: 'plugin:window|set_size is not allowed in the window "popup"',
  });
  expect(await pageInvoke(popup, "plugin:window|start_dragging")).toEqual({ ok: null });
  expect(await pageInvoke(popup, "no_such_command")).toEqual({ error: "command no_such_command not found" });
  expect((await host.effects()).windowActions).toEqual(["start_dragging popup"]);

  // A page that is not the program's own reaches nothing, whatever it calls: the
  // bridge forwards nothing from another origin.
  await popup.goto("data:text/html,<p>elsewhere</p>");
  const sent = windows.calls("popup").length;
  expect(await pageInvoke(popup, "get_config")).toEqual({ error: "the native side is not reachable from this page" });
  expect(windows.calls("popup")).toHaveLength(sent);
});

test("a page's door runs a message only with its token, as the program's page only from the host's origin", async ({
  host,
  windows,
}) => {
  await windows.open("popup");
  const { token } = await host.openDoor("popup");
  const pin = JSON.stringify({ cmd: "patch_snippet", args: { id: "fx-review", patch: { pinned: true } } });
  const post = (headers: Record<string, string>) =>
    fetch(`${host.origin}/ipc`, { method: "POST", headers: { "Content-Type": "text/plain", ...headers }, body: pin });
  const files = await host.files();
  const refusal = await host.pageMessage("popup", pin, false);
  expect(refusal).toBe('{"error":"command patch_snippet refused: the page is not one of this program\'s"}');

  const cases: [string, Record<string, string>, number, string | null][] = [
    ["no door", { Origin: host.origin }, 403, null],
    ["a made-up door", { Origin: host.origin, "X-Vellumo-Door": "0".repeat(32) }, 403, null],
    ["another origin", { Origin: "http://127.0.0.2:8080", "X-Vellumo-Door": token }, 200, refusal],
    ["no origin", { "X-Vellumo-Door": token }, 200, refusal],
  ];
  for (const [name, headers, status, body] of cases) {
    const answer = await post(headers);
    expect([name, answer.status]).toEqual([name, status]);
    if (body !== null) expect([name, await answer.text()]).toEqual([name, body]);
  }
  expect(await host.files()).toEqual(files);

  const own = await post({ Origin: host.origin, "X-Vellumo-Door": token });
  expect(((await own.json()) as { ok: Library }).ok.snippets.find((s) => s.id === "fx-review")).toMatchObject({ pinned: true });
});

test("a message of megabytes reaches the host whole, characters beyond 16 bits at the door's seams included", async ({
  host,
  windows,
}) => {
  const popup = await windows.open("popup");
  // The door sends a message in slices of 256 Ki UTF-16 units: a pair on each seam.
  const seam = 256 * 1024;
  const draft = { id: "long", title: "Long", tags: [], pack: "Work", group: "", configValues: {}, uses: 0, pinned: false, pinnedAt: 0 };
  const make = (a: number, b: number) => `${"a".repeat(a)}😀${"b".repeat(b)}😀${"c".repeat(3 * seam)}`;
  const message = (text: string) => JSON.stringify({ cmd: "add_snippet", args: { snippet: { ...draft, text } } });
  const start = message(make(0, 0)).indexOf("😀");
  const text = make(seam - 1 - start, seam - 2);
  expect([message(text).indexOf("😀"), message(text).lastIndexOf("😀")]).toEqual([seam - 1, 2 * seam - 1]);

  expect(await pageInvoke(popup, "add_snippet", { snippet: { ...draft, text } })).toMatchObject({ ok: { revision: 1 } });
  const stored = JSON.parse((await host.files())["snippets.json"]!) as { id: string; text: string }[];
  expect(stored.find((s) => s.id === "long")?.text === text).toBe(true);
  // A message that large is recorded by its command alone.
  expect(windows.calls("popup").at(-1)).toMatchObject({ command: "add_snippet", args: undefined });
});

test("events wait while held and reach the addressed pages in order when released", async ({ host, windows }) => {
  const popup = await windows.open("popup");
  await hear(popup, "popup-shown");
  await host.holdEvents();
  await host.pressHotkey();
  expect((await host.window("popup"))?.visible).toBe(true);
  expect(await heard(popup, "popup-shown")).toEqual([]);
  expect(await host.releaseEvents()).toBe(1);
  await expect.poll(() => heard(popup, "popup-shown")).toEqual([{ unchanged: expect.any(Boolean) }]);
});

test("the paste worker runs on the program's clock, into the window that had the focus", async ({ host, windows }) => {
  await host.setClipboard("user text");
  await host.pressHotkey();
  const popup = await windows.open("popup");
  expect(await pageInvoke(popup, "paste_snippet", { text: "Look: {clipboard}", paste: true, id: "fx-review" })).toEqual({
    ok: "pasted",
  });
  expect((await host.clipboard()).text).toBe("Look: user text");
  expect((await host.effects()).keystrokes).toEqual([]);
  expect((await host.effects()).sleepingWorkers).toEqual(["paste-worker 80ms"]);

  const start = (await host.effects()).clockMs;
  await host.advance(1_000);
  const { keystrokes, foreground } = await host.effects();
  expect(keystrokes).toEqual([
    {
      keys: ["-Shift", "-Alt", "-Control", "+Control", "+V", "-V", "-Control"],
      inserted: 7,
      atMs: start + 160,
      window: foreground,
    },
  ]);
});

test("a closed manager goes away with its page 300 s later", async ({ host, windows }) => {
  await host.showManager();
  const main = await windows.open("main");
  expect(await host.windowEvent("main", "close_requested")).toEqual({ closed: false });
  expect((await host.window("main"))?.visible).toBe(false);
  await host.advance(299_000);
  expect(main.isClosed()).toBe(false);
  await host.advance(1_000);
  expect(await host.window("main")).toBeNull();
  await expect.poll(() => main.isClosed()).toBe(true);
});

test.describe("a damaged library from the fixture", () => {
  test.use({ hostOptions: { fixture: "damaged-library" } });

  test("is set aside with a notice that waits until a page takes it", async ({ host }) => {
    const { notices } = await host.effects();
    expect(notices).toEqual([
      {
        kind: "library-recovered",
        message: expect.stringMatching(/^Your prompt library couldn't be read \(EOF while parsing a value at line 1 column 22\)\. The file was moved to .*snippets\.json\.corrupt-\d+\. /),
      },
    ]);
    const files = await host.files();
    const setAside = Object.keys(files).filter((name) => name.startsWith("snippets.json.corrupt-"));
    expect(setAside).toHaveLength(1);
    expect(files[setAside[0]!]).toBe('[{"id": "x", "title": ');
    expect(await host.invoke("main", "take_notices")).toEqual(notices);
    expect((await host.effects()).notices).toEqual([]);
  });
});
