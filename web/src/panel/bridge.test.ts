// bridge.ts over the window shell's real user scripts (src/shell/gtk/page_bridge_world.js,
// which holds WebKit's script message handler, and page_bridge.js, which publishes the
// door), run against a stand-in for the handler that answers the way the shell does:
// {"ok":value} or {"error":value}.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { NO_NATIVE_SIDE, invoke, invokeText, invokeWritten, listen } from "./bridge";

const shellScript = (name: string) => readFileSync(resolve(__dirname, "../../../src/shell/gtk", name), "utf8");
const worldScript = shellScript("page_bridge_world.js");
const userScript = shellScript("page_bridge.js");

const OWN_ORIGIN = "vellumo://app";

type Answer = (message: { cmd: string; args: unknown }) => string | Promise<string>;

interface Where {
  /** The document's origin as the world script sees it. */
  origin?: string;
  /** Whether the document is the top frame's. */
  top?: boolean;
}

// A window with the message handler, and a document the two scripts meet on; the
// drag region's listeners are kept aside to be called with made-up presses.
function installShell(answer: Answer, where: Where = {}) {
  const sent: { cmd: string; args: unknown }[] = [];
  const texts: string[] = [];
  // The number of the answer each call said it held (null: none).
  const held: (string | null)[] = [];
  const mousedown: ((e: unknown) => void)[] = [];
  class Element {
    constructor(private attributes: string[]) {}
    hasAttribute(name: string) {
      return this.attributes.includes(name);
    }
  }
  class Document extends EventTarget {
    override addEventListener(type: string, fn: EventListenerOrEventListenerObject | null, options?: boolean) {
      if (type === "mousedown") mousedown.push(fn as (e: unknown) => void);
      else super.addEventListener(type, fn, options);
    }
  }
  const document = new Document();
  const window: Record<string, unknown> = {
    webkit: {
      messageHandlers: {
        vellumo: {
          postMessage(text: string) {
            const claim = /^kept:(\d+)\n/.exec(text);
            held.push(claim ? claim[1]! : null);
            texts.push(text);
            const message = JSON.parse(claim ? text.slice(claim[0].length) : text);
            sent.push(message);
            try {
              return Promise.resolve(answer(message));
            } catch (e) {
              return Promise.reject(new Error(String(e)));
            }
          },
        },
      },
    },
  };
  window.top = where.top === false ? {} : window;
  const location = { origin: where.origin ?? OWN_ORIGIN };
  new Function("window", "document", "location", "ownOrigin", worldScript)(window, document, location, OWN_ORIGIN);
  new Function("window", "document", "Element", "console", userScript)(window, document, Element, console);
  globalThis.__VELLUMO_IPC__ = window.__VELLUMO_IPC__ as typeof globalThis.__VELLUMO_IPC__;
  const press = (attributes: string[], detail: number, button = 0) =>
    mousedown.forEach((fn) => fn({ button, detail, target: new Element(attributes), preventDefault() {} }));
  return { sent, texts, held, window, press };
}

const dispatch = (event: string, payload: unknown) =>
  (globalThis.__VELLUMO_IPC__ as unknown as { dispatch(e: string, p: unknown): void }).dispatch(event, payload);

afterEach(() => {
  globalThis.__VELLUMO_IPC__ = undefined;
});

describe("invoke", () => {
  let shell: ReturnType<typeof installShell>;
  beforeEach(() => {
    shell = installShell(({ cmd }) => {
      if (cmd === "get_config") return JSON.stringify({ ok: { hotkey: "ctrl+alt+v" } });
      if (cmd === "get_snippets") return '{"ok":{"snippets":[{"id":"a","title":"}"}],"revision":2}}';
      if (cmd === "spaced") return '{ "ok" : [1, 2] }';
      if (cmd === "save_snippets") return JSON.stringify({ error: { kind: "stale", revision: 4 } });
      if (cmd === "broken") throw "the view went away";
      if (cmd === "gone") return undefined as unknown as string;
      return JSON.stringify({ error: `command ${cmd} not found` });
    });
  });

  test("resolves with the reply and sends name and arguments", async () => {
    await expect(invoke("get_config")).resolves.toEqual({ hotkey: "ctrl+alt+v" });
    await invoke("get_config", { id: "a" });
    expect(shell.sent).toEqual([
      { cmd: "get_config", args: {} },
      { cmd: "get_config", args: { id: "a" } },
    ]);
  });

  test.each([
    ["save_snippets", { kind: "stale", revision: 4 }],
    ["no_such", "command no_such not found"],
    // A failure of the transport itself: its message text.
    ["broken", "the view went away"],
    ["gone", "the native side ended the call without an answer"],
  ])("%s rejects with the error value", async (name, error) => {
    await expect(invoke(name)).rejects.toEqual(error);
  });

  // The reply's text as the native side wrote it; other answers as invoke gives them.
  test.each([
    ["get_snippets", '{"snippets":[{"id":"a","title":"}"}],"revision":2}'],
    ["spaced", "[1,2]"],
  ])("%s read as text resolves with the reply's JSON text", async (name, text) => {
    await expect(invokeText(name)).resolves.toBe(text);
  });
  test.each([
    ["save_snippets", { kind: "stale", revision: 4 }],
    ["broken", "the view went away"],
  ])("%s read as text rejects with the error value", async (name, error) => {
    await expect(invokeText(name)).rejects.toEqual(error);
  });

  // Arguments the page wrote itself go out as the very text invoke would write.
  test.each([
    ["save_snippets", { snippets: [{ id: "a", title: 'quote " and \\ and \u2028', tags: ["x"] }], baseRevision: 3 }],
    ["save_snippets", { snippets: [], baseRevision: 0 }],
    ['odd "name"', { é: "ü\u{1F600}" }],
  ])("%s with written arguments sends the message invoke would", async (name, args) => {
    const text = JSON.stringify(args);
    const pieces = [text.slice(0, 5), "", text.slice(5)];
    await invoke(name, args).catch(() => {});
    await invokeWritten(name, args, pieces).catch(() => {});
    expect(shell.texts).toHaveLength(2);
    expect(shell.texts[1]).toBe(shell.texts[0]);
  });

  test("arguments that are not JSON reject without a message", async () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    await expect(invoke("get_config", cyclic)).rejects.toMatch(/circular/i);
    expect(shell.sent).toEqual([]);
  });

  test("the global cannot be replaced by page code", () => {
    const before = shell.window.__VELLUMO_IPC__;
    expect(() => {
      (shell.window as { __VELLUMO_IPC__: unknown }).__VELLUMO_IPC__ = null;
    }).toThrow();
    expect(shell.window.__VELLUMO_IPC__).toBe(before);
    expect(Object.isFrozen(before)).toBe(true);
  });
});

describe("the handler's world", () => {
  test("calls in flight settle with their own answers, in any order", async () => {
    const answers = new Map<string, (text: string) => void>();
    installShell(({ args }) => new Promise((settle) => answers.set((args as { n: string }).n, settle)));
    const first = invoke("get_config", { n: "first" });
    const second = invoke("get_config", { n: "second" });
    answers.get("second")!(JSON.stringify({ ok: 2 }));
    answers.get("first")!(JSON.stringify({ error: "one" }));
    await expect(second).resolves.toBe(2);
    await expect(first).rejects.toBe("one");
  });

  // A document that is not the top frame of the program's own origin sends nothing.
  test.each([
    { origin: "https://example.invalid", top: true },
    { origin: "null", top: true },
    { origin: OWN_ORIGIN, top: false },
  ])("from %j calls reject and nothing is sent", async (where) => {
    const shell = installShell(() => JSON.stringify({ ok: null }), where);
    await expect(invoke("get_config")).rejects.toBe(NO_NATIVE_SIDE);
    expect(shell.sent).toEqual([]);
  });
});

describe("listen", () => {
  beforeEach(() => installShell(() => JSON.stringify({ ok: null })));

  test("delivers payloads until unlistened; other events and listeners are untouched", () => {
    const a: unknown[] = [];
    const b: unknown[] = [];
    const stopA = listen("snippets-changed", (p) => a.push(p));
    listen("snippets-changed", (p) => b.push(p));
    dispatch("snippets-changed", 3);
    dispatch("popup-shown", null);
    stopA();
    stopA();
    dispatch("snippets-changed", 4);
    expect(a).toEqual([3]);
    expect(b).toEqual([3, 4]);
  });

  test("a throwing listener does not keep the event from the others", () => {
    const seen: unknown[] = [];
    const quiet = console.error;
    console.error = () => {};
    listen("notice", () => {
      throw new Error("boom");
    });
    listen("notice", (p) => seen.push(p));
    dispatch("notice", { kind: "hotkey-failed" });
    console.error = quiet;
    expect(seen).toEqual([{ kind: "hotkey-failed" }]);
  });

  test("an event nobody listens to is dropped", () => {
    expect(() => dispatch("quit-requested", null)).not.toThrow();
  });
});

describe("drag region", () => {
  test.each([
    [["data-vellumo-drag-region"], 1, 0, ["plugin:window|start_dragging"]],
    [["data-vellumo-drag-region"], 2, 0, ["plugin:window|internal_toggle_maximize"]],
    [["data-vellumo-drag-region"], 1, 2, []],
    [[], 1, 0, []],
  ])("attributes %j, press %i, button %i", (attributes, detail, button, commands) => {
    const shell = installShell(() => JSON.stringify({ ok: null }));
    shell.press(attributes, detail, button);
    expect(shell.sent.map((m) => m.cmd)).toEqual(commands);
  });
});

describe("without the window shell", () => {
  test("calls reject and listening does nothing", async () => {
    await expect(invoke("get_config")).rejects.toBe(NO_NATIVE_SIDE);
    const stop = listen("notice", () => {});
    expect(() => stop()).not.toThrow();
  });
});

// The shell numbers a command's answer written as JSON ("kept:<n>:" before it) and
// answers a call that holds that number, when the answer is that text again, with
// "kept:<n>" alone.
describe("numbered answers", () => {
  test("stand for the text the call held, also when a newer one came in between", async () => {
    const later: ((text: string) => void)[] = [];
    const replies: (string | Promise<string>)[] = [
      'kept:1:{"ok":{"n":"A"}}',
      "kept:1",
      new Promise<string>((r) => later.push(r)),
      'kept:2:{"ok":{"n":"B"}}',
      "kept:1",
      '{"ok":"plain"}',
    ];
    const shell = installShell(() => replies.shift()!);
    expect(await invokeText("get_snippets")).toBe('{"n":"A"}');
    expect(await invoke("get_snippets")).toEqual({ n: "A" });
    // A call holding 1 is answered after a call that brought 2.
    const first = invoke("get_snippets");
    expect(await invoke("get_snippets")).toEqual({ n: "B" });
    later[0]!("kept:1");
    expect(await first).toEqual({ n: "A" });
    // Now 2 is held: a reply naming 1 names nothing this call holds.
    await expect(invoke("get_snippets")).rejects.toBe("the native side answered with a text this page does not hold");
    expect(await invoke("get_config")).toBe("plain");
    expect(shell.held).toEqual([null, "1", "1", "1", "2", null]);
  });

  // "kept:<m>~<n>,<front>,<back>:" before what answer m has between the first <front>
  // and the last <back> characters of answer n, in the page's own units.
  test("what changed is put into the text the call held, and only into that text", async () => {
    const front = '{"ok":{"n":"é😀 '.length;
    const replies = [
      'kept:1:{"ok":{"n":"é😀 one"}}',
      `kept:2~1,${front},3:two`,
      'kept:3~2,0,0:{"ok":"whole"}',
      'kept:4~2,0,0:{"ok":"not held"}',
      "kept:5~3,99,0:x",
    ];
    const shell = installShell(() => replies.shift()!);
    expect(await invoke("get_snippets")).toEqual({ n: "é😀 one" });
    expect(await invokeText("get_snippets")).toBe('{"n":"é😀 two"}');
    expect(await invoke("get_snippets")).toBe("whole");
    for (let i = 0; i < 2; i++) {
      await expect(invoke("get_snippets")).rejects.toBe("the native side answered with a text this page does not hold");
    }
    expect(shell.held).toEqual([null, "1", "2", "3", "3"]);
  });
});
