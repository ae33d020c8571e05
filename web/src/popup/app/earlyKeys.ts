// The popup page's keys before its handlers see them: a listener ahead of every other
// handler asks the key life cycle (keyLife.ts) whether each key goes on to the page,
// is held for the summon's reload, or is dropped, and hands held keys back, in order,
// once the cycle lets them go.
//
// Whatever is held or dropped is taken, modifiers and key releases too: WebKitGTK hands
// a key the page leaves alone back to its window, and when that window has been hidden
// in the meantime the key never arrives there, so WebKitGTK goes on waiting for it and
// passes the window's next key, the next summon's first, straight to GTK instead of the
// page.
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
// a key press no keyboard makes (WebKitGTK names both the key and its place on the
// keyboard "Unidentified") behind the keys already typed, and holds the press until the
// page says it took the mark: by then every key typed before the press, an Escape say,
// has been handled. The page numbers the marks it takes from 1 on, and the shell the
// marks it sends to this page, so each answer names its mark: a late answer to an
// earlier mark does not release a later press.
export function isKeyMark(e: { key: string; code?: string }): boolean {
  return e.key === "Unidentified" && e.code === "Unidentified";
}

// How often at most the page tells the shell it took a key. While the shell's mark waits
// behind keys the page is taking slowly (a machine busy with builds took over a second a
// key), each notice keeps the hotkey's press waiting for the mark, where it would
// otherwise act on a popup the keys ahead of it were about to close.
export const KEY_TAKEN_EVERY_MS = 200;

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
  private marks = 0;
  private onTaken: () => void = () => {};
  private lastTaken = -Infinity;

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
  install(target: Window, onMark: (mark: number) => void, onTaken: () => void = () => {}): void {
    this.onMark = onMark;
    this.onTaken = onTaken;
    const take = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
    };
    target.addEventListener(
      "keydown",
      (e) => {
        if (isKeyMark(e)) {
          take(e);
          const mark = ++this.marks;
          // Behind held keys the mark waits for them: an Escape among them goes first.
          if (this.life.fate === "hold") this.life.key(heldMark(mark));
          else onMark(mark);
          return;
        }
        if (!this.replaying) this.taken();
        const fate = this.life.fate;
        // A key handed back goes on unless an earlier one made the page go away.
        if (this.replaying && !e.isTrusted) {
          if (fate === "drop") take(e);
          return;
        }
        if (fate === "pass" || (fate === "hold" && e.isComposing)) return;
        take(e);
        if (!MODIFIERS.has(e.key)) this.life.key({ key: keyName(e), ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey, meta: e.metaKey });
      },
      true,
    );
    target.addEventListener(
      "keyup",
      (e) => {
        if (this.life.fate !== "pass") take(e);
      },
      true,
    );
  }

  on(event: LifeEvent): void {
    const marked = this.life.heldKeys.filter(isHeldMark);
    const step = this.life.on(event);
    // Held keys dropped: a mark among them is still the shell's to hear.
    for (const k of marked) if (!this.life.heldKeys.includes(k) && !step.released.includes(k)) this.onMark(k.mark);
    clearTimeout(this.timer);
    this.timer = step.fallback ? setTimeout(() => this.on({ kind: "fallback" }), HOLD_FALLBACK_MS) : undefined;
    if (step.released.length > 0) {
      this.waiting.push(...step.released);
      this.flush();
    }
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
        if (run.length > 0) this.onRelease(run);
        run = [];
        this.onMark(k.mark);
      }
      if (run.length > 0) this.onRelease(run);
    } finally {
      this.replaying = false;
    }
  }
}

export const keyGate = new KeyGate(typeof document === "undefined" || document.visibilityState !== "hidden");
