// The page-test fixtures: each test gets its own test host and a browser context in
// which the program's windows open as pages. A page is served from the host's copy of
// the embedded page table under its real content-security policy, gets the window's
// init scripts and the window shell's door, and its calls reach the host as its own
// window label. Events reach the pages they are addressed to.
//
//   import { test, expect } from "./harness";
//   test("...", async ({ host, windows }) => {
//     await host.pressHotkey();
//     const popup = await windows.open("popup");
//   });
import { test as base, expect, type BrowserContext, type Page, type TestInfo } from "@playwright/test";
import { readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { doorScript } from "./door";
import { TestHost, type HostOptions } from "./host";

export { expect };

/**
 * A call a page made through its door, with the answer it received. The host copies
 * texts up to 64 KiB: of a larger message `args` is undefined, and a larger answer's
 * `envelope` only tells its size.
 */
export interface PageCall {
  command: string;
  args: unknown;
  /** The answer text the page's bridge read: {"ok":…} or {"error":…}. */
  envelope: string;
}

/** A window's page, what it called and what it printed. */
interface PageRecord {
  label: string;
  page: Page;
  calls: PageCall[];
  console: string[];
}

interface VisibilityDoor {
  __vellumoTestVisibility?: (hidden: boolean) => void;
}

// The page's visibility as its window's: hidden while the window is, with a
// visibilitychange at each change, as WebKit gives a page whose window is hidden.
function visibilityScript(hidden: boolean): string {
  return `(() => {
  let hidden = ${hidden};
  Object.defineProperty(Document.prototype, "visibilityState", { configurable: true, get: () => (hidden ? "hidden" : "visible") });
  Object.defineProperty(Document.prototype, "hidden", { configurable: true, get: () => hidden });
  window.__vellumoTestVisibility = (h) => {
    if (h === hidden) return;
    hidden = h;
    document.dispatchEvent(new Event("visibilitychange"));
  };
})();`;
}

export class Windows {
  private readonly open_ = new Map<string, PageRecord>();
  private readonly closed: PageRecord[] = [];
  private readonly doors = new Map<number, PageRecord>();

  constructor(
    private readonly host: TestHost,
    private readonly context: BrowserContext,
  ) {
    host.onEvent(async (e) => {
      const targets = e.target === null ? [...this.open_.values()] : [this.open_.get(e.target)].filter((r) => r !== undefined);
      await Promise.all(targets.map((r) => r.page.evaluate(e.script).catch(() => undefined)));
    });
    host.onDoorCall((call) => {
      const args = (() => {
        try {
          return call.message === null ? undefined : (JSON.parse(call.message) as { args?: unknown }).args;
        } catch {
          return undefined;
        }
      })();
      const envelope = call.envelope ?? `(an answer of ${call.envelopeBytes} bytes)`;
      this.doors.get(call.door)?.calls.push({ command: call.command, args, envelope });
    });
    // A window the program destroys takes its page with it. A window that takes or
    // loses the focus, or is shown or hidden, tells its page, as the window shell's
    // view does: the browser here keeps every page focused and visible.
    host.onWindow(async (label, change) => {
      const record = this.open_.get(label);
      if (!record) return;
      if (change === "shown" || change === "hidden") {
        await record.page.evaluate((hidden) => (window as unknown as VisibilityDoor).__vellumoTestVisibility?.(hidden), change === "hidden").catch(() => undefined);
        return;
      }
      if (change === "focused" || change === "blurred") {
        const kind = change === "focused" ? "focus" : "blur";
        await record.page.evaluate((k) => window.dispatchEvent(new FocusEvent(k)), kind).catch(() => undefined);
        return;
      }
      if (change !== "destroyed") return;
      this.open_.delete(label);
      this.closed.push(record);
      await record.page.close().catch(() => undefined);
    });
  }

  /**
   * Opens the page of the host's window `label` ("popup", "main"), which must exist
   * in the host (the popup always does; the manager once the program built it).
   */
  async open(label: string): Promise<Page> {
    const existing = this.open_.get(label);
    if (existing) return existing.page;
    const window = await this.host.window(label);
    if (!window) throw new Error(`the program has no window "${label}" (the manager is built by host.showManager())`);
    const page = await this.context.newPage();
    // The page gets the window's size (the popup 400 by 600, the manager 1000 by 800).
    if (window.width > 0 && window.height > 0) await page.setViewportSize({ width: window.width, height: window.height });
    const record: PageRecord = { label, page, calls: [], console: [] };
    page.on("console", (m) => record.console.push(`${m.type()}: ${m.text()}`));
    page.on("pageerror", (e) => record.console.push(`uncaught: ${e.message}`));
    // Its own door: the host runs its messages as the window's, from the program's own
    // page only when they come from the host's origin.
    const door = await this.host.openDoor(label);
    this.doors.set(door.door, record);
    await page.addInitScript({ content: visibilityScript(!window.visible) });
    await page.addInitScript({ content: doorScript(this.host.origin, door.token) });
    for (const script of window.scripts) await page.addInitScript({ content: script });
    this.open_.set(label, record);
    await page.goto(`${this.host.origin}/${window.url}`);
    return page;
  }

  /** The calls the window's page made so far (also after the page closed), oldest first. */
  calls(label: string): PageCall[] {
    return [...this.closed, ...this.open_.values()].filter((r) => r.label === label).flatMap((r) => r.calls);
  }

  /** The open page of a window, if any. */
  page(label: string): Page | undefined {
    return this.open_.get(label)?.page;
  }

  /** On failure: a screenshot of every open page, their console, the host's log. */
  async report(info: TestInfo): Promise<void> {
    const parts: string[] = [];
    for (const record of [...this.open_.values(), ...this.closed]) {
      let shot = "(page closed)";
      if (!record.page.isClosed()) {
        shot = info.outputPath(`${record.label}.png`);
        await record.page.screenshot({ path: shot }).catch((e: unknown) => (shot = `(no screenshot: ${String(e)})`));
      }
      parts.push(`--- page "${record.label}": screenshot ${shot}`);
      parts.push(...(record.console.length ? record.console : ["(no console output)"]));
    }
    parts.push("--- test host log");
    parts.push(...(this.host.log.length ? this.host.log : ["(empty)"]));
    const programLog = await readFile(join(this.host.dataDir, "vellumo.log"), "utf8").catch(() => "");
    parts.push("--- the program's log (vellumo.log)");
    parts.push(programLog.trimEnd() || "(empty)");
    const report = parts.join("\n");
    process.stderr.write(`\n${info.titlePath.join(" > ")} failed:\n${report}\n`);
    const file = info.outputPath("failure-report.txt");
    await writeFile(file, report + "\n");
    await info.attach("failure-report", { path: file, contentType: "text/plain" });
  }
}

interface Fixtures {
  /** How the test's host starts (a fixture data folder, the program's arguments). */
  hostOptions: HostOptions;
  host: TestHost;
  windows: Windows;
}

export const test = base.extend<Fixtures>({
  hostOptions: [{}, { option: true }],
  host: async ({ hostOptions }, use) => {
    const host = await TestHost.start(hostOptions);
    await use(host);
    await host.stop();
  },
  windows: async ({ host, context }, use, info) => {
    const windows = new Windows(host, context);
    await use(windows);
    if (info.status !== info.expectedStatus) await windows.report(info);
  },
});
