import { describe, expect, test } from "vitest";
import { KeyLife, type HeldKey, type LifeEvent } from "./keyLife";

// A page in the real window, driven by what it hears, one step a word:
//   shown, focus, blur, hidden, visible, leave, pasteFailed, fallback: the events;
//   shown:hidden: "popup-shown" run while the page reads itself hidden, its hide not yet
//   reported;
//   reloaded: the current summon's reload is done; reloaded:N: summon N's (stale);
//   key:x: a key reaches the page.
// What comes out: each key the page's handlers got, with the summon whose library and
// clipboard it acted on ("q/2": q, on summon 2's reload); the keys dropped; the keys
// still held; and whether the page takes itself for shown.
// Every case starts with summon 1 shown, focused and reloaded.
function run(steps: string[]) {
  const life = new KeyLife(false);
  let library = 0;
  const page: string[] = [];
  const dropped: string[] = [];
  const deliver = (k: HeldKey) => page.push(`${k.key}/${library}`);
  for (const step of ["shown", "focus", "reloaded", ...steps]) {
    if (step.startsWith("key:")) {
      const k: HeldKey = { key: step.slice(4), ctrl: false, shift: false, alt: false, meta: false };
      const fate = life.key(k);
      if (fate === "pass") deliver(k);
      if (fate === "drop") dropped.push(k.key);
      continue;
    }
    const [kind, n] = step.split(":") as [LifeEvent["kind"], string | undefined];
    const event = (
      kind === "reloaded"
        ? { kind, summon: n === undefined ? life.summon : Number(n) }
        : kind === "shown"
          ? { kind, hideUnseen: n === "hidden" }
          : { kind }
    ) as LifeEvent;
    if (event.kind === "reloaded" && event.summon === life.summon) library = event.summon;
    life.on(event).released.forEach(deliver);
  }
  return {
    page,
    dropped,
    held: life.heldKeys.map((k) => k.key),
    shown: life.phase === "summoned" || life.phase === "ready" || life.phase === "returning",
  };
}

interface Case {
  name: string;
  steps: string[];
  page: string[];
  dropped?: string[];
  held?: string[];
  shown: boolean;
}

const cases: Case[] = [
  // The real window: "popup-shown" first, then the focus. Keys typed at once act on
  // the new summon's reload, not the last one's.
  {
    name: "popup-shown, then the focus",
    steps: ["key:Escape", "leave", "hidden", "shown", "focus", "key:a", "key:Enter", "reloaded", "key:b"],
    page: ["Escape/1", "a/2", "Enter/2", "b/2"],
    shown: true,
  },
  {
    name: "the focus, then popup-shown",
    steps: ["key:Escape", "leave", "hidden", "focus", "key:a", "shown", "key:Enter", "reloaded", "key:b"],
    page: ["Escape/1", "a/2", "Enter/2", "b/2"],
    shown: true,
  },
  {
    name: "the focus before popup-shown, after a hide the page never saw",
    steps: ["key:Escape", "leave", "focus", "key:a", "shown", "reloaded"],
    page: ["Escape/1", "a/2"],
    shown: true,
  },
  // WebKitGTK blurs the page when Shift+Tab takes the focus to another widget of the
  // window: nothing is held, then or when it comes back.
  {
    name: "a blur and a focus without a hide",
    steps: ["key:a", "blur", "key:b", "focus", "key:c"],
    page: ["a/1", "b/1", "c/1"],
    shown: true,
  },
  { name: "a blur that stays", steps: ["blur", "key:p", "key:Enter"], page: ["p/1", "Enter/1"], shown: true },
  {
    name: "openbox's blur and focus during a summon",
    steps: ["key:Escape", "leave", "hidden", "shown", "focus", "blur", "key:a", "focus", "reloaded"],
    page: ["Escape/1", "a/2"],
    shown: true,
  },
  // Escape and the hotkey within 10 ms: the native side hid the popup and showed it
  // again; the page may or may not see it hidden in between, and keys WebKit was
  // still carrying to the page that went away are dropped.
  {
    name: "Escape and the hotkey at once, the hide seen",
    steps: ["key:Escape", "leave", "key:t", "hidden", "shown", "focus", "key:q", "key:Enter", "reloaded"],
    page: ["Escape/1", "q/2", "Enter/2"],
    dropped: ["t"],
    shown: true,
  },
  {
    name: "Escape and the hotkey at once, the hide unseen",
    steps: ["key:Escape", "leave", "key:t", "shown", "focus", "key:q", "reloaded"],
    page: ["Escape/1", "q/2"],
    dropped: ["t"],
    shown: true,
  },
  {
    name: "Escape and the hotkey at once, the page hidden for good",
    steps: ["key:Escape", "leave", "key:t", "hidden", "blur"],
    page: ["Escape/1"],
    dropped: ["t"],
    shown: false,
  },
  // Keys WebKit delivers after the hide's visibilitychange never reach a later summon.
  {
    name: "a late visibilitychange with keys behind it",
    steps: ["key:Escape", "leave", "hidden", "key:i", "key:Escape", "shown", "focus", "reloaded", "key:x"],
    page: ["Escape/1", "x/2"],
    dropped: ["i", "Escape"],
    shown: true,
  },
  {
    name: "keys after a hide the page did not ask for",
    steps: ["hidden", "key:i", "shown", "reloaded"],
    page: [],
    dropped: ["i"],
    shown: true,
  },
  // The reload is slower than the keys: they wait for it, whatever the focus does;
  // a reload of a summon that was hidden before it ended lets nothing go.
  {
    name: "a reload slower than the keys",
    steps: ["hidden", "shown", "key:a", "focus", "key:b", "blur", "focus", "key:Enter", "reloaded"],
    page: ["a/2", "b/2", "Enter/2"],
    shown: true,
  },
  {
    name: "a summon closed before its reload ended",
    steps: ["hidden", "shown", "key:a", "hidden", "shown", "key:b", "reloaded:2", "key:c"],
    page: [],
    dropped: [],
    held: ["b", "c"],
    shown: true,
  },
  {
    name: "the next summon's reload lets its own keys go",
    steps: ["hidden", "shown", "key:a", "hidden", "shown", "key:b", "reloaded:2", "key:c", "reloaded"],
    page: ["b/3", "c/3"],
    shown: true,
  },
  // On a busy page WebKit reports a hide after the next summon's "popup-shown" ran: the
  // hide counts before that summon, and its late report changes nothing.
  {
    name: "Escape and the hotkey at once, the hide reported after popup-shown",
    steps: ["key:Escape", "leave", "key:t", "shown:hidden", "focus", "key:q", "hidden", "key:Enter", "reloaded"],
    page: ["Escape/1", "q/2", "Enter/2"],
    dropped: ["t"],
    shown: true,
  },
  {
    name: "a summon closed while loading, its hide reported after the next popup-shown",
    steps: ["hidden", "shown", "key:a", "shown:hidden", "key:b", "hidden", "reloaded"],
    page: ["b/3"],
    shown: true,
  },
  {
    name: "the focus back before popup-shown, the hide reported after it",
    steps: ["key:Escape", "leave", "focus", "key:a", "shown:hidden", "hidden", "reloaded"],
    page: ["Escape/1", "a/2"],
    shown: true,
  },
  {
    name: "a hide after the summon was reported shown counts",
    steps: ["key:Escape", "leave", "shown:hidden", "visible", "reloaded", "hidden", "key:x"],
    page: ["Escape/1"],
    dropped: ["x"],
    shown: false,
  },
  // A paste that failed shows the popup again with its summon's library.
  {
    name: "paste-failed after the hide, then the focus",
    steps: ["key:Enter", "hidden", "pasteFailed", "focus", "key:x"],
    page: ["Enter/1", "x/1"],
    shown: true,
  },
  {
    name: "paste-failed after the focus came back",
    steps: ["key:Enter", "hidden", "focus", "key:x", "pasteFailed", "key:y"],
    page: ["Enter/1", "x/1", "y/1"],
    shown: true,
  },
  {
    name: "paste-failed while holding a summon's keys",
    steps: ["hidden", "shown", "key:a", "pasteFailed", "key:b", "reloaded"],
    page: ["a/2", "b/2"],
    shown: true,
  },
  // A focus after going away with no summon following: the hide did not happen.
  {
    name: "the fallback timer",
    steps: ["key:Escape", "leave", "key:t", "focus", "key:a", "fallback", "key:b"],
    page: ["Escape/1", "a/1", "b/1"],
    dropped: ["t"],
    shown: true,
  },
  {
    name: "a leave while summoned drops what it held",
    steps: ["hidden", "shown", "key:a", "leave", "key:b", "hidden", "shown", "reloaded"],
    page: [],
    dropped: ["b"],
    shown: true,
  },
];

describe("the popup's keys over event orders", () => {
  test.each(cases)("$name", ({ steps, page, dropped = [], held = [], shown }) => {
    expect(run(steps)).toEqual({ page, dropped, held, shown });
  });
});
