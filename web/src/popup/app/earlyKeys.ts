// Keys typed before the popup is ready for them. The window shows and takes the focus
// before the page hears "popup-shown" and reloads; keys typed in between would reach
// the view of the last summon and then be wiped by the reset. So from the moment the
// window takes the focus for a summon (or the page starts) until the summon's reload is
// done, keys are held here, in order, and handed back to be applied once the page is
// ready.
//
// Keys that reach the page after it asked to go away (Escape, a paste) and before its
// window next takes the focus were typed at a popup on its way out: they are dropped,
// not kept for the next summon, where an Escape would close it at once.
//
// Whatever is held or dropped is taken, modifiers and key releases too: WebKitGTK hands
// a key the page leaves alone back to its window, and when that window has been hidden
// in the meantime (a hide holds keys) the key never arrives there, so WebKitGTK goes on
// waiting for it and passes the window's next key, the next summon's first, straight to
// GTK instead of the page.

export interface HeldKey {
  key: string;
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
  meta: boolean;
}

const MODIFIERS = new Set(["Shift", "Control", "Alt", "Meta", "AltGraph", "CapsLock", "NumLock", "OS", "Super", "Hyper"]);

// A key that types its character into the search box.
export function isTextKey(k: HeldKey): boolean {
  return !k.ctrl && !k.alt && !k.meta && [...k.key].length === 1;
}

export class KeyHold {
  private held: HeldKey[] = [];
  private holding = true;
  // The page asked to go away; its window has not taken the focus since.
  private gone = false;
  private holds = 0;
  private onRelease: ((keys: HeldKey[]) => void) | null = null;

  get isHolding(): boolean {
    return this.holding;
  }

  get isGone(): boolean {
    return this.gone;
  }

  // Starts listening ahead of every other handler of the page.
  install(target: Window): void {
    const take = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
    };
    target.addEventListener(
      "keydown",
      (e) => {
        if (this.gone) return take(e);
        if (!this.holding || e.isComposing) return;
        take(e);
        if (!MODIFIERS.has(e.key)) this.held.push({ key: e.key, ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey, meta: e.metaKey });
      },
      true,
    );
    target.addEventListener(
      "keyup",
      (e) => {
        if (this.gone || this.holding) take(e);
      },
      true,
    );
  }

  // Counts the holds begun, so that a release can be meant for one of them.
  get holdCount(): number {
    return this.holds;
  }

  // A summon, a blur or a hide: keys are held until they are let go.
  hold(): void {
    this.gone = false;
    this.holding = true;
    this.holds += 1;
  }

  // The page asked to go away: keys are dropped until the window takes the focus
  // again (or a summon or a hide begins holding). Keys already held stay held for the
  // next summon.
  away(): void {
    this.gone = true;
    this.holding = true;
    this.holds += 1;
  }

  // The window took the focus. After going away that is a summon on its way, whose
  // event has not come yet: keys typed from now on are its type-ahead, held. Returns
  // whether it began holding.
  focused(): boolean {
    if (!this.gone) return false;
    this.gone = false;
    return true;
  }

  // Ends holding; the held keys go to the page's replay (or wait for it to register).
  // A release for the hold counted `ofHold` does nothing once a later hold began: a
  // summon's reload that ends after the popup went away again leaves the keys held
  // for the next summon.
  release(ofHold?: number): void {
    if (ofHold !== undefined && ofHold !== this.holds) return;
    this.gone = false;
    this.holding = false;
    if (this.onRelease && this.held.length > 0) {
      const keys = this.held;
      this.held = [];
      this.onRelease(keys);
    }
  }

  setReplay(replay: ((keys: HeldKey[]) => void) | null): void {
    this.onRelease = replay;
  }
}

export const keyHold = new KeyHold();
