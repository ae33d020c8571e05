// The popup's key life cycle: where a key the page receives goes, from one summon to
// the next. Pure: the page feeds it what it hears (the native side's "popup-shown" and
// "paste-failed", its window's focus and visibility, its own reloads and requests to
// go away, a timer) and asks it what to do with each key.
//
// What the real window tells the page, in order, for a summon: "popup-shown" (the
// native side shows, focuses, then sends it), then the focus (it comes back from the
// window system). The page reloads on "popup-shown"; keys typed from the hotkey on
// are held until that reload is done, so that they act on the summon's own library
// and clipboard. The focus that follows a summon changes nothing.
//
// When the page asks to go away (Escape, a paste, a copy's notice shown) it is
// leaving: keys still reaching it were typed at a popup on its way out and are
// dropped. So are keys WebKit delivers once the page is hidden: none of them ever
// reaches a later summon.
//
// A focus that comes back while the page is leaving or hidden, with no
// "popup-shown" first, is either a summon whose event is still on its way (its keys
// are held for it) or a hide that did not happen (the fallback timer then lets them
// go). A blur alone holds nothing: WebKitGTK blurs the page when the focus moves to
// another widget of its window, and a page that held keys then would hold them for
// good.
//
// WebKit tells the page it is hidden by a visibilitychange it dispatches as a task of
// its own, while "popup-shown" runs at once: on a busy page the next summon's
// "popup-shown" can run between the two. The page then already reads itself hidden
// (`hideUnseen`): the hide happened before that summon and counts there, and the
// visibilitychange that follows is that hide's, not the summon's own.
//
// Every transition and what it does to the held keys is the table below.

export interface HeldKey {
  key: string;
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
  meta: boolean;
}

export type Phase =
  // Not on screen: keys are dropped.
  | "hidden"
  // "popup-shown" was heard; its reload is not done: keys are held.
  | "summoned"
  // Keys go to the page.
  | "ready"
  // The page asked to go away: keys are dropped.
  | "leaving"
  // The focus came back while leaving or hidden, without "popup-shown": keys are held
  // until the summon's event comes or the fallback timer runs out.
  | "returning";

export type LifeEvent =
  | { kind: "shown"; hideUnseen?: boolean }
  | { kind: "visible" }
  | { kind: "focus" }
  | { kind: "blur" }
  | { kind: "hidden" }
  | { kind: "reloaded"; summon: number }
  | { kind: "leave" }
  | { kind: "pasteFailed" }
  | { kind: "fallback" };

export type KeyFate = "pass" | "hold" | "drop";

// What a transition does to the keys held so far: they stay held, go to the page in
// order, or are forgotten.
type HeldEffect = "keep" | "release" | "drop";

type Row = readonly [Phase, HeldEffect];

const FATE: Record<Phase, KeyFate> = {
  hidden: "drop",
  summoned: "hold",
  ready: "pass",
  leaving: "drop",
  returning: "hold",
};

// The transitions. A "reloaded" of another summon than the current one changes
// nothing (see `next`); the rows below are for the current summon's.
const TABLE: Record<Phase, Record<Exclude<LifeEvent["kind"], "visible">, Row>> = {
  hidden: {
    shown: ["summoned", "keep"],
    focus: ["returning", "keep"],
    blur: ["hidden", "keep"],
    hidden: ["hidden", "keep"],
    reloaded: ["hidden", "keep"],
    leave: ["hidden", "keep"],
    // The native side shows the popup again with the summon's library.
    pasteFailed: ["ready", "release"],
    fallback: ["hidden", "keep"],
  },
  summoned: {
    shown: ["summoned", "keep"],
    focus: ["summoned", "keep"],
    blur: ["summoned", "keep"],
    // Hidden before it was ready (the hotkey pressed again): typed at a popup the
    // user closed, the keys go nowhere.
    hidden: ["hidden", "drop"],
    reloaded: ["ready", "release"],
    leave: ["leaving", "drop"],
    // An earlier paste failed while this summon reloads: its keys wait for the reload.
    pasteFailed: ["summoned", "keep"],
    fallback: ["summoned", "keep"],
  },
  ready: {
    shown: ["summoned", "keep"],
    focus: ["ready", "keep"],
    blur: ["ready", "keep"],
    hidden: ["hidden", "keep"],
    reloaded: ["ready", "keep"],
    leave: ["leaving", "keep"],
    pasteFailed: ["ready", "keep"],
    fallback: ["ready", "keep"],
  },
  leaving: {
    shown: ["summoned", "keep"],
    focus: ["returning", "keep"],
    blur: ["leaving", "keep"],
    hidden: ["hidden", "keep"],
    reloaded: ["leaving", "keep"],
    leave: ["leaving", "keep"],
    pasteFailed: ["ready", "keep"],
    fallback: ["leaving", "keep"],
  },
  returning: {
    shown: ["summoned", "keep"],
    focus: ["returning", "keep"],
    blur: ["returning", "keep"],
    hidden: ["hidden", "drop"],
    reloaded: ["returning", "keep"],
    leave: ["leaving", "drop"],
    pasteFailed: ["ready", "release"],
    // No summon followed: the popup simply stayed up.
    fallback: ["ready", "release"],
  },
};

export interface Step {
  // Keys to hand to the page now, in the order they were typed.
  released: HeldKey[];
  // The fallback timer is to run (true) or stop (false); it runs exactly while
  // returning.
  fallback: boolean;
  // The event changed nothing: a hide WebKit reported late (counted already), or the
  // page reported shown.
  stale: boolean;
}

export class KeyLife {
  private phase_: Phase;
  private held: HeldKey[] = [];
  private summon_ = 0;
  // A hide counted at a "popup-shown" before WebKit reported it: its report is to come.
  private hideToCome = false;

  // A page that starts visible (the test browser) counts its own load as a summon.
  constructor(visible: boolean) {
    this.phase_ = visible ? "summoned" : "hidden";
  }

  get phase(): Phase {
    return this.phase_;
  }

  // The number of the current summon ("popup-shown" heard so far); the page's load
  // is 0. A reload reports the summon it belongs to.
  get summon(): number {
    return this.summon_;
  }

  get heldKeys(): readonly HeldKey[] {
    return this.held;
  }

  key(k: HeldKey): KeyFate {
    const fate = FATE[this.phase_];
    if (fate === "hold") this.held.push(k);
    return fate;
  }

  // What a key is going to meet now, without taking it (a key release, a modifier).
  get fate(): KeyFate {
    return FATE[this.phase_];
  }

  on(event: LifeEvent): Step {
    const late = (event.kind === "hidden" && this.hideToCome) || event.kind === "visible";
    if (event.kind === "hidden" || event.kind === "visible") this.hideToCome = false;
    if (late) return { released: [], fallback: this.phase_ === "returning", stale: true };
    if (event.kind === "shown") {
      if (event.hideUnseen && this.phase_ !== "hidden") {
        // Returning, the page heard the focus come back after that hide already.
        if (this.phase_ !== "returning") this.move(TABLE[this.phase_].hidden);
        this.hideToCome = true;
      }
      this.summon_ += 1;
    }
    const stale = event.kind === "reloaded" && event.summon !== this.summon_;
    const released = this.move(stale ? [this.phase_, "keep"] : TABLE[this.phase_][event.kind]);
    return { released, fallback: this.phase_ === "returning", stale: false };
  }

  // Takes the row's phase; the keys it releases.
  private move([phase, effect]: Row): HeldKey[] {
    this.phase_ = phase;
    let released: HeldKey[] = [];
    if (effect === "release") [released, this.held] = [this.held, []];
    else if (effect === "drop") this.held = [];
    return released;
  }
}
