// Keys typed before the popup is ready for them. The window shows and takes the focus
// before the page hears "popup-shown" and reloads; keys typed in between would reach
// the view of the last summon and then be wiped by the reset. So from the moment the
// popup goes away (or the page starts) until the reload of the next summon is done,
// keys are held here, in order, and handed back to be applied once the page is ready.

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
  private holds = 0;
  private onRelease: ((keys: HeldKey[]) => void) | null = null;

  get isHolding(): boolean {
    return this.holding;
  }

  // Starts listening ahead of every other handler of the page.
  install(target: Window): void {
    target.addEventListener(
      "keydown",
      (e) => {
        if (!this.holding || e.isComposing || MODIFIERS.has(e.key)) return;
        e.preventDefault();
        e.stopImmediatePropagation();
        this.held.push({ key: e.key, ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey, meta: e.metaKey });
      },
      true,
    );
  }

  // Counts the holds begun, so that a release can be meant for one of them.
  get holdCount(): number {
    return this.holds;
  }

  hold(): void {
    this.holding = true;
    this.holds += 1;
  }

  // Ends holding; the held keys go to the page's replay (or wait for it to register).
  // A release for the hold counted `ofHold` does nothing once a later hold began: a
  // summon's reload that ends after the popup went away again leaves the keys held
  // for the next summon.
  release(ofHold?: number): void {
    if (ofHold !== undefined && ofHold !== this.holds) return;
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
