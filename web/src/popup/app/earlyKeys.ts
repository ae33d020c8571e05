// The popup page's keys before its handlers see them: a listener ahead of every other
// handler asks the key life cycle (keyLife.ts) whether each key goes on to the page,
// is held for the summon's reload, or is dropped, and hands held keys back, in order,
// once the cycle lets them go.
//
// Whatever is held or dropped is taken, modifiers and key releases too: WebKitGTK hands
// a key the page leaves alone back to its window, and when that window has been hidden
// in the meantime the key never arrives there, so WebKitGTK goes on waiting for it and
// passes the window's next key, the next summon's first, straight to GTK instead of the
// page. A modifier, which the page never acts on, is marked taken even when it goes on
// to the page: the hotkey's own Ctrl and Alt go down in the popup before the hotkey that
// hides it, and a page that was stopped meanwhile gets them only once it is hidden.
import { KeyLife, type HeldKey, type LifeEvent, type Phase } from "./keyLife";

export type { HeldKey };

const MODIFIERS = new Set(["Shift", "Control", "Alt", "Meta", "AltGraph", "CapsLock", "NumLock", "OS", "Super", "Hyper"]);

// Held keys are let go this long after the focus came back to a page that had gone
// away, when no summon's event followed (the hide did not happen). A summon's event
// comes well within it, even on a loaded machine.
export const HOLD_FALLBACK_MS = 1000;

// The key's name. WebKitGTK names Shift+Tab (X's ISO_Left_Tab) "Unidentified"; left
// to the browser it moves the focus out of the search box, and out of the page.
export function keyName(e: { key: string; code?: string; keyCode?: number }): string {
  return e.key === "Unidentified" && (e.code === "Tab" || e.keyCode === 9) ? "Tab" : e.key;
}

// The shell's mark: when the hotkey is pressed while the popup shows, the shell sends
// a key press no keyboard makes behind the keys already typed, and holds the press until
// the page says it took the mark: by then every key typed before the press, an Escape
// say, has been handled. The mark's key is a character of Unicode's private use area
// that carries its number (U+E000 plus the number), with no place on the keyboard; the
// page answers with that number, so a late answer to an earlier mark does not release a
// later press, and a mark lost on its way (sent before this listener was installed) or
// a key that looks like none (an emoji typed through a key map WebKitGTK does not name)
// puts no later answer out of step. Null for any other key.
export const MARK_FIRST = 0xe000;
export const MARK_NUMBERS = 0x18ff;
export function keyMark(e: { key: string; code?: string }): number | null {
  if (e.code !== "Unidentified" || e.key.length !== 1) return null;
  const mark = e.key.charCodeAt(0) - MARK_FIRST;
  return mark >= 1 && mark <= MARK_NUMBERS ? mark : null;
}

// How often at most the page tells the shell it took a key. While the shell's mark waits
// behind keys the page is taking slowly (a machine busy with builds took over a second a
// key), each notice keeps the hotkey's press waiting for the mark, where it would
// otherwise act on a popup the keys ahead of it were about to close.
export const KEY_TAKEN_EVERY_MS = 200;

// A key the page drops, as the shell types it again: its place on the keyboard and
// whether it went down or up. After the page asked to go away, the popup keeps the focus
// a while, and what is typed meanwhile is for the window that gets it back: the shell
// takes those keys back from here, in order, up to a mark it sends behind them.
export interface DroppedKey {
  code: string;
  down: boolean;
}

// A mark while it waits among held keys.
type HeldMark = HeldKey & { mark: number };
const heldMark = (mark: number): HeldMark => ({ key: "Unidentified", ctrl: false, shift: false, alt: false, meta: false, mark });
const isHeldMark = (k: HeldKey): k is HeldMark => "mark" in k;

// A key that types its character into a field.
export function isTextKey(k: HeldKey): boolean {
  return !k.ctrl && !k.alt && !k.meta && [...k.key].length === 1;
}

export class KeyGate {
  private life: KeyLife;
  private onRelease: ((keys: HeldKey[]) => void) | null = null;
  // Let go before the page registered its replay.
  private waiting: HeldKey[] = [];
  private timer: ReturnType<typeof setTimeout> | undefined;
  private replaying = false;
  private onMark: (mark: number) => void = () => {};
  private onTaken: () => void = () => {};
  private onDropped: (key: DroppedKey) => void = () => {};
  private lastTaken = -Infinity;
  // Every key typed while the page holds keys, down and up, modifiers too, with the held
  // key its press became: when held keys are dropped after all (one of them made the
  // page go away, or the page went before they were let go), what was typed from the
  // first of them on goes to the shell as dropped keys.
  private typedWhileHeld: { held: HeldKey | null; typed: DroppedKey }[] = [];
  // While held keys are replayed: those of the present run, and how many were replayed.
  private replayRun: HeldKey[] = [];
  private replayed = 0;

  constructor(visible: boolean) {
    this.life = new KeyLife(visible);
  }

  get phase(): Phase {
    return this.life.phase;
  }

  get summon(): number {
    return this.life.summon;
  }

  // `onMark` tells the shell which of its marks was taken; a mark is taken in every
  // phase. `onTaken` tells it that keys reach the page, every KEY_TAKEN_EVERY_MS at most.
  // `onDropped` hands it every key typed that the page drops, down and up, modifiers too.
  install(
    target: Window,
    onMark: (mark: number) => void,
    onTaken: () => void = () => {},
    onDropped: (key: DroppedKey) => void = () => {},
  ): void {
    this.onMark = onMark;
    this.onTaken = onTaken;
    this.onDropped = onDropped;
    const take = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
    };
    target.addEventListener(
      "keydown",
      (e) => {
        const mark = keyMark(e);
        if (mark !== null) {
          take(e);
          // Behind held keys the mark waits for them: an Escape among them goes first.
          if (this.life.fate === "hold") this.life.key(heldMark(mark));
          else onMark(mark);
          return;
        }
        if (!this.replaying) this.taken();
        const fate = this.life.fate;
        if (MODIFIERS.has(e.key)) e.preventDefault();
        // A key handed back goes on unless an earlier one made the page go away.
        if (this.replaying && !e.isTrusted) {
          const held = this.replayRun[this.replayed++];
          if (fate === "drop") {
            take(e);
            if (held) this.handBackFrom(held);
          }
          return;
        }
        if (fate === "pass" || (fate === "hold" && e.isComposing)) return;
        take(e);
        if (fate === "drop") {
          this.onDropped({ code: e.code, down: true });
          return;
        }
        let held: HeldKey | null = null;
        if (!MODIFIERS.has(e.key)) {
          held = { key: keyName(e), ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey, meta: e.metaKey };
          this.life.key(held);
        }
        if (fate === "hold") this.typedWhileHeld.push({ held, typed: { code: e.code, down: true } });
      },
      true,
    );
    target.addEventListener(
      "keyup",
      (e) => {
        const fate = this.life.fate;
        if (MODIFIERS.has(e.key)) e.preventDefault();
        if (fate === "pass") return;
        take(e);
        if (this.replaying && !e.isTrusted) return;
        if (fate === "drop") this.onDropped({ code: e.code, down: false });
        else if (fate === "hold") this.typedWhileHeld.push({ held: null, typed: { code: e.code, down: false } });
      },
      true,
    );
  }

  // Whether the event counted (false: one that changes nothing, as a hide WebKit
  // reported late, counted already; the fallback timer runs on as it was).
  on(event: LifeEvent): boolean {
    const before = [...this.life.heldKeys];
    const step = this.life.on(event);
    if (step.stale) return false;
    const dropped = before.filter((k) => !this.life.heldKeys.includes(k) && !step.released.includes(k));
    // Held keys dropped: a mark among them is still the shell's to hear, and what was
    // typed from the first of them on goes back.
    for (const k of dropped) if (isHeldMark(k)) this.onMark(k.mark);
    const firstDropped = dropped.find((k) => !isHeldMark(k));
    if (firstDropped) this.handBackFrom(firstDropped);
    clearTimeout(this.timer);
    this.timer = step.fallback ? setTimeout(() => this.on({ kind: "fallback" }), HOLD_FALLBACK_MS) : undefined;
    if (step.released.length > 0) {
      this.waiting.push(...step.released);
      this.flush();
    }
    if (!this.replaying && this.life.fate !== "hold" && this.waiting.length === 0) this.typedWhileHeld = [];
    return true;
  }

  private taken(): void {
    const now = Date.now();
    if (now - this.lastTaken < KEY_TAKEN_EVERY_MS) return;
    this.lastTaken = now;
    this.onTaken();
  }

  setReplay(replay: ((keys: HeldKey[]) => void) | null): void {
    this.onRelease = replay;
    this.flush();
  }

  private flush(): void {
    if (!this.onRelease || this.waiting.length === 0) return;
    const keys = this.waiting;
    this.waiting = [];
    this.replaying = true;
    try {
      let run: HeldKey[] = [];
      for (const k of keys) {
        if (!isHeldMark(k)) {
          run.push(k);
          continue;
        }
        if (run.length > 0) this.replay(run);
        run = [];
        this.onMark(k.mark);
      }
      if (run.length > 0) this.replay(run);
    } finally {
      this.replaying = false;
      this.replayRun = [];
    }
    // A replayed key made the page go away (an Escape): what was typed after the last
    // held key while they were held, a release or a Shift for the next letter, is for
    // the window that gets the focus back, as the keys dropped from now on are.
    if (this.life.fate === "drop") this.handBackAfterLastHeld();
    if (this.life.fate !== "hold") this.typedWhileHeld = [];
  }

  private replay(run: HeldKey[]): void {
    this.replayRun = run;
    this.replayed = 0;
    this.onRelease?.(run);
  }

  private handBackAfterLastHeld(): void {
    this.handBackTypedFrom(this.typedWhileHeld.length);
  }

  // What was typed since the held key before `held` goes to the shell, in order: the
  // modifiers pressed for `held` and the releases in between come with it.
  private handBackFrom(held: HeldKey): void {
    const at = this.typedWhileHeld.findIndex((t) => t.held === held);
    if (at >= 0) this.handBackTypedFrom(at);
  }

  // What was typed from entry `at` on, and the releases and modifiers typed just before
  // it, goes to the shell.
  private handBackTypedFrom(at: number): void {
    while (at > 0 && this.typedWhileHeld[at - 1]?.held === null) at -= 1;
    const typed = this.typedWhileHeld.slice(at);
    this.typedWhileHeld = [];
    for (const t of typed) this.onDropped(t.typed);
  }
}

export const keyGate = new KeyGate(typeof document === "undefined" || document.visibilityState !== "hidden");
