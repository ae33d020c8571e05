// A client of the native test host (tools/testhost): one host process per test, the
// real program's commands on a simulated desktop, driven over JSON lines.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync } from "node:fs";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { WEB_DIR } from "../browser/paths";

/** The executable CTest names, else the one of the dev build. */
export const TESTHOST_PATH =
  process.env.VELLUMO_TESTHOST ?? resolve(WEB_DIR, "..", "build", "dev", "tools", "testhost", "vellumo_testhost");

/** The fixture data folders of the page tests. */
export const FIXTURES = join(WEB_DIR, "tests", "e2e", "fixtures");

/** An event the program sent: to every page (target null) or to one window. */
export interface HostEvent {
  event: string;
  target: string | null;
  payload: unknown;
  /** What the window shell runs in the addressed pages to deliver it. */
  script: string;
}

/** A page's message that came through its door, as the host recorded it once answered. */
export interface DoorCall {
  door: number;
  seq: number;
  window: string;
  command: string;
  /** The message text; null when larger than the host copies (a whole library). */
  message: string | null;
  bytes: number;
  /** The answer envelope; null when larger than the host copies. */
  envelope: string | null;
  envelopeBytes: number;
  hostMs: number;
}

/** A command's answer as the page's bridge receives it. */
export type Reply = { ok: unknown; envelope: string } | { error: unknown; envelope: string };

export interface HostWindow {
  label: string;
  url: string;
  visible: boolean;
  focused: boolean;
  minimized: boolean;
  x: number;
  y: number;
  width: number;
  height: number;
  /** The init scripts the program gave the window (the manager's opening global). */
  scripts: string[];
}

export interface HostEffects {
  windows: HostWindow[];
  /** The simulated shell's trace: "show popup", "set_focus popup", "emit popup-shown", ... */
  trace: string[];
  /** Each keystroke batch: keys as "+Control"/"-V", how many were inserted, when (ms after start). */
  keystrokes: { keys: string[]; inserted: number; atMs: number; window: number }[];
  foreground: number;
  /** The notices waiting for a page to take them (take_notices), not taken by reading. */
  notices: { kind: string; message: string }[];
  toasts: { title: string | null; lines: string[] }[];
  openedUrls: string[];
  openedFolders: string[];
  shownItems: string[];
  dialogs: { kind: "open" | "save"; filter: string; proposedName: string }[];
  /** Granted window commands the pages ran: "start_dragging popup". */
  windowActions: string[];
  clockMs: number;
  /** Workers asleep on the clock, with the time left: "paste 80ms". */
  sleepingWorkers: string[];
}

export interface HostOptions {
  /** A folder under tests/e2e/fixtures (or an absolute path) the data folder starts as a copy of. */
  fixture?: string;
  /** An updater reading this release feed, trusting this CA file, as a build of this installer kind. */
  update?: { feed: string; caFile: string; keyFile: string; installerKind?: string };
  /** The program's arguments; default ["--hidden"] (no manager at start). */
  args?: string[];
  /** A combination another program holds from the start, as `takeHotkey` gives it later. */
  takenHotkey?: string;
}

export type WindowChange = "built" | "destroyed" | "shown" | "hidden" | "focused" | "blurred";
const WINDOW_CHANGES = new Set<string>(["built", "destroyed", "shown", "hidden", "focused", "blurred"]);

type Pending = { resolve: (value: unknown) => void; reject: (error: Error) => void; op: string };

export class TestHost {
  readonly origin: string;
  readonly dataDir: string;
  readonly dataRoot: string;
  /** Every event received, in order (held events once released). */
  readonly events: HostEvent[] = [];
  /** The host's standard error: its own lines and the program's log. */
  readonly log: string[];

  private nextId = 1;
  private readonly pending = new Map<number, Pending>();
  private readonly eventSinks = new Set<(e: HostEvent) => Promise<void> | void>();
  private readonly doorSinks = new Set<(call: DoorCall) => void>();
  private readonly windowSinks = new Set<(label: string, change: WindowChange) => Promise<void> | void>();
  private lines: Promise<void> = Promise.resolve();
  private exited: Promise<number | null>;

  private constructor(
    private readonly child: ChildProcessWithoutNullStreams,
    ready: { origin: string; dataDir: string; dataRoot: string },
    exited: Promise<number | null>,
    log: string[],
  ) {
    this.log = log;
    this.origin = ready.origin;
    this.dataDir = ready.dataDir;
    this.dataRoot = ready.dataRoot;
    this.exited = exited;
    // A host that ends fails every request still waiting for it.
    void exited.then((code) => {
      for (const [id, pending] of this.pending) {
        this.pending.delete(id);
        pending.reject(new Error(`host op ${pending.op}: the host ended with ${code}`));
      }
    });
  }

  static async start(options: HostOptions = {}): Promise<TestHost> {
    if (!existsSync(TESTHOST_PATH)) throw new Error(`no test host at ${TESTHOST_PATH}: build the target vellumo_testhost`);
    const argv: string[] = [];
    if (options.fixture) argv.push("--fixture", resolve(FIXTURES, options.fixture));
    if (options.update) {
      const u = options.update;
      argv.push("--update-feed", u.feed, "--update-ca", u.caFile, "--update-key", u.keyFile);
      if (u.installerKind) argv.push("--installer-kind", u.installerKind);
    }
    if (options.takenHotkey) argv.push("--taken-hotkey", options.takenHotkey);
    if (options.args) argv.push("--", ...options.args);
    const child = spawn(TESTHOST_PATH, argv, { stdio: ["pipe", "pipe", "pipe"] });
    const log: string[] = [];
    createInterface({ input: child.stderr }).on("line", (line) => log.push(line));
    const exited = new Promise<number | null>((done) => child.on("exit", (code) => done(code)));
    const out = createInterface({ input: child.stdout });

    let host: TestHost | undefined;
    const early: string[] = [];
    const ready = await new Promise<{ origin: string; dataDir: string; dataRoot: string }>((resolveReady, fail) => {
      const timer = setTimeout(() => fail(new Error(`the test host did not start:\n${log.join("\n")}`)), 20_000);
      void exited.then((code) => fail(new Error(`the test host ended with ${code}:\n${log.join("\n")}`)));
      out.on("line", (line) => {
        if (host) return host.accept(line);
        const message = JSON.parse(line) as { ready?: { origin: string; dataDir: string; dataRoot: string } };
        if (message.ready) {
          clearTimeout(timer);
          resolveReady(message.ready);
        } else {
          early.push(line);
        }
      });
    });
    host = new TestHost(child, ready, exited, log);
    for (const line of early) host.accept(line);
    return host;
  }

  // ---- requests -------------------------------------------------------------------------

  /** Sends one request; resolves with its "ok" value, rejects with the host's error text. */
  request<T = unknown>(op: string, fields: Record<string, unknown> = {}): Promise<T> {
    const id = this.nextId++;
    const answer = new Promise<T>((resolveAnswer, reject) => {
      this.pending.set(id, { resolve: resolveAnswer as (v: unknown) => void, reject, op });
    });
    this.child.stdin.write(JSON.stringify({ ...fields, id, op }) + "\n");
    return answer;
  }

  /** A command call as window `window` sends it; the answer as its page receives it. */
  async call(window: string, command: string, args: Record<string, unknown> = {}): Promise<Reply> {
    const { envelope } = await this.request<{ envelope: string }>("invoke", { window, command, args });
    return { ...(JSON.parse(envelope) as { ok: unknown } | { error: unknown }), envelope };
  }

  /** Like the page's invoke: the reply, or a rejection with the error value. */
  async invoke<T = unknown>(window: string, command: string, args: Record<string, unknown> = {}): Promise<T> {
    const reply = await this.call(window, command, args);
    if ("error" in reply) throw reply.error;
    return reply.ok as T;
  }

  /**
   * A page's raw message (the text its bridge posts) from the window `window`, over
   * standard input: `ownPage` false runs it as from a page that is not the program's.
   */
  async pageMessage(window: string, message: string, ownPage = true): Promise<string> {
    const { envelope } = await this.request<{ envelope: string; hostMs: number }>("page", { window, message, own: ownPage });
    return envelope;
  }

  /**
   * A door for a page of window `window`: the page posts its messages to
   * `${origin}/ipc` with the token in the X-Vellumo-Door header.
   */
  openDoor(window: string): Promise<{ door: number; token: string }> {
    return this.request("open_door", { window });
  }

  /** Each door call's command, size and the host's time on it (arrival to answer), oldest first. */
  readonly pageCallTimes: { command: string; bytes: number; hostMs: number }[] = [];

  /** The user presses (or releases) the program's hotkey, or the given one. */
  pressHotkey(hotkey?: string): Promise<string> {
    return this.request("hotkey", { state: "pressed", ...(hotkey ? { hotkey } : {}) });
  }
  releaseHotkey(hotkey?: string): Promise<string> {
    return this.request("hotkey", { state: "released", ...(hotkey ? { hotkey } : {}) });
  }

  /** Another program holds the combination: registering it fails as on the desktop. */
  takeHotkey(hotkey: string): Promise<void> {
    return this.request("take_hotkey", { hotkey });
  }

  /** Moves the program's clock; sleeping workers run in order. Resolves with the ms since start. */
  advance(ms: number): Promise<number> {
    return this.request("advance", { ms });
  }

  /** Another program copies `text` (null: something without text). */
  setClipboard(text: string | null): Promise<void> {
    return this.request("set_clipboard", { text });
  }
  clipboard(): Promise<{ text: string | null; sequence: number }> {
    return this.request("clipboard");
  }

  /** The user acts on a window: focus_lost (clicks into another program), focus, minimize, close_requested. */
  windowEvent(window: string, kind: "focus_lost" | "focus" | "minimize"): Promise<null>;
  windowEvent(window: string, kind: "close_requested"): Promise<{ closed: boolean }>;
  windowEvent(window: string, kind: string): Promise<unknown> {
    return this.request("window_event", { window, kind });
  }

  /** Events stay in the host until released (then they arrive in order). Resolves with how many were held. */
  holdEvents(): Promise<void> {
    return this.request("hold_events");
  }
  releaseEvents(): Promise<number> {
    return this.request("release_events");
  }

  /** The answer of the next open or save dialog: a path, a cancel, or the shell's error. */
  scriptDialog(kind: "open" | "save", answer: { path: string } | { cancel: true } | { error: string }): Promise<void> {
    return this.request("dialog", { kind, ...("path" in answer ? { path: answer.path } : {}), ...("error" in answer ? { error: answer.error } : {}) });
  }

  window(label: string): Promise<HostWindow | null> {
    return this.request("window", { window: label });
  }
  effects(): Promise<HostEffects> {
    return this.request("effects");
  }
  /** Every file under the data folder by relative path, with its text (null when not UTF-8). */
  files(): Promise<Record<string, string | null>> {
    return this.request("files");
  }

  /** Asks the program for its manager, as the tray or a second launch do, with an optional intent. */
  showManager(opening: { edit?: string } = {}): Promise<void> {
    return this.request("show_manager", opening);
  }
  /** Chooses a tray menu item ("open", "quit"). */
  trayClick(item: string): Promise<void> {
    return this.request("tray", { item });
  }
  /** The mouse moves to (x, y) in physical pixels; with `button`, its left button is held down there or let go. */
  setCursor(x: number, y: number, button?: { pressed: boolean }): Promise<void> {
    return this.request("cursor", { x, y, ...(button ? { button: button.pressed } : {}) });
  }
  /** Another program's window comes to the front; without arguments the host's editor window. */
  foreground(window?: { id: number; className: string; process?: number }): Promise<number> {
    return this.request("foreground", window ? { window: window.id, class: window.className, process: window.process } : {});
  }

  // ---- what the host sends on its own ---------------------------------------------------

  onEvent(sink: (e: HostEvent) => Promise<void> | void): () => void {
    this.eventSinks.add(sink);
    return () => this.eventSinks.delete(sink);
  }
  /** Each door call once answered, before its answer is let go to its page. */
  onDoorCall(sink: (call: DoorCall) => void): () => void {
    this.doorSinks.add(sink);
    return () => this.doorSinks.delete(sink);
  }
  /** A window the program built or destroyed, or one that took ("focused") or lost ("blurred") the focus. */
  onWindow(sink: (label: string, change: WindowChange) => Promise<void> | void): () => void {
    this.windowSinks.add(sink);
    return () => this.windowSinks.delete(sink);
  }

  /** The events named `name` received so far. */
  eventsNamed(name: string): HostEvent[] {
    return this.events.filter((e) => e.event === name);
  }

  async stop(): Promise<number | null> {
    if (this.child.exitCode === null) {
      this.child.stdin.end(JSON.stringify({ id: 0, op: "quit" }) + "\n");
      const timer = setTimeout(() => this.child.kill("SIGKILL"), 5_000);
      const code = await this.exited;
      clearTimeout(timer);
      return code;
    }
    return this.exited;
  }

  // Lines are handled one after another: an event reaches its pages before the answer
  // that followed it resolves, as under the window shell.
  private accept(line: string): void {
    this.lines = this.lines.then(() => this.handle(line)).catch((e: unknown) => {
      this.log.push(`harness: a host line failed: ${String(e)}`);
    });
  }

  private async handle(line: string): Promise<void> {
    const message = JSON.parse(line) as Record<string, unknown>;
    if (typeof message.id === "number" && this.pending.has(message.id)) {
      const pending = this.pending.get(message.id)!;
      this.pending.delete(message.id);
      if ("error" in message) pending.reject(new Error(`host op ${pending.op}: ${String(message.error)}`));
      else pending.resolve(message.ok);
      return;
    }
    if (message.doorCall) {
      // Recorded, then let go: every line before it (its events) has reached the pages.
      const call = message.doorCall as DoorCall;
      this.pageCallTimes.push({ command: call.command, bytes: call.bytes, hostMs: call.hostMs });
      for (const sink of this.doorSinks) sink(call);
      this.request("release_door", { seq: call.seq }).catch((e: unknown) => this.log.push(`harness: ${String(e)}`));
      return;
    }
    if (typeof message.event === "string") {
      const event = message as unknown as HostEvent;
      this.events.push(event);
      for (const sink of this.eventSinks) await sink(event);
      return;
    }
    if (typeof message.window === "string" && typeof message.change === "string" && WINDOW_CHANGES.has(message.change)) {
      for (const sink of this.windowSinks) await sink(message.window, message.change as WindowChange);
    }
  }
}
