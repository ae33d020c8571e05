// How fast the popup answers over 10,000 prompts, from a key press in the search box:
// to the next animation frame (the page's work for the key done) and to the task after
// that frame (the frame painted). Three cases: the first keystroke after start-up (the
// page loaded hidden, then summoned once, its list drawn, then a pause as a person
// takes before typing), the first keystroke after each later summon (the same pause),
// and the keystrokes of a few queries typed one key at a time. Also from "popup-shown" to the
// first frame showing the reloaded list. The library is the core's generated one; the
// native side is the real program on the test host.
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { generate } from "../../web/src/core/benchLibrary";
import { test } from "../../web/tests/e2e/harness";
import { pressTimed, takeLatencies, timeKeys, type Latency } from "../../web/bench/keyTiming";

const PROMPTS = Number(process.env.VELLUMO_BENCH_PROMPTS ?? 10_000);
const KEYSTROKES = 50;
const SUMMONS = Number(process.env.VELLUMO_BENCH_SUMMONS ?? 5);
// The pause between the list on screen and the first key: a person reads the popup
// before typing; the page may use it (for at most this long) to get ready.
const THINK_MS = Number(process.env.VELLUMO_BENCH_THINK_MS ?? 1000);
// Queries typed one key at a time; Backspace counts as a keystroke too.
const TYPED = ["review code", "\b\b\b\bplan", "\b\b\b\b\b\b\b\b\b\b\b#debug sum", "\b\b\b\b\b\b\b\b\b\b@pack 3 to", "\b\b"];
// The first key after a summon.
const FIRST_KEY = "r";

function fixture(): string {
  const dir = mkdtempSync(join(tmpdir(), "vellumo-popup-bench-"));
  const snippets = generate(PROMPTS).map((s) => ({ group: "", configValues: {}, ...s, tags: [...(s.tags ?? [])] }));
  writeFileSync(join(dir, "snippets.json"), JSON.stringify(snippets, null, 2));
  writeFileSync(join(dir, "config.json"), JSON.stringify({ hotkey: "ctrl+shift+space", popupSeen: true }));
  return dir;
}

const quantile = (xs: number[], q: number): number => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))]!;
};
const ms = (x: number) => `${x.toFixed(1)} ms`;

function summary(name: string, lat: readonly Latency[]): string {
  const line = (xs: number[]) =>
    `median ${ms(quantile(xs, 0.5))}, min ${ms(Math.min(...xs))}, max ${ms(Math.max(...xs))}` + (xs.length >= 20 ? `, p95 ${ms(quantile(xs, 0.95))}` : "");
  return [
    `  ${name} (${lat.length}):`,
    `    to the next frame: ${line(lat.map((l) => l[0]))}`,
    `    to the frame painted: ${line(lat.map((l) => l[1]))}`,
  ].join("\n");
}

test.use({ hostOptions: { fixture: fixture() } });

test("popup over 10,000 prompts", async ({ host, windows }) => {
  const popup = await windows.open("popup");
  await popup.waitForFunction(() => document.querySelector("[data-loads]")?.getAttribute("data-loads") !== "0", null, { timeout: 120_000 });
  await popup.evaluate(() => new Promise((done) => requestAnimationFrame(done)));
  await popup.waitForTimeout(THINK_MS);

  // From "popup-shown" to the first frame after the reloaded list was drawn.
  await popup.evaluate(() => {
    const w = window as unknown as { shown: number[]; t0: number };
    w.shown = [];
    window.__VELLUMO_IPC__!.listen("popup-shown", () => {
      w.t0 = performance.now();
      const frame = document.querySelector("[data-loads]")!;
      const loads = frame.getAttribute("data-loads");
      const observer = new MutationObserver(() => {
        if (frame.getAttribute("data-loads") === loads) return;
        observer.disconnect();
        requestAnimationFrame(() => w.shown.push(performance.now() - w.t0));
      });
      observer.observe(frame, { attributes: true, attributeFilter: ["data-loads"] });
    });
  });
  const summon = async (n: number) => {
    // The page's own hide (Escape) reaches the host on another road than the hotkey: a
    // hotkey pressed before it arrived would find the popup still shown.
    while ((await host.window("popup"))?.visible) await popup.waitForTimeout(20);
    await host.pressHotkey();
    await host.releaseHotkey();
    await popup.waitForFunction((k) => (window as unknown as { shown: number[] }).shown.length === k, n, { timeout: 120_000 });
    await popup.waitForTimeout(THINK_MS);
  };

  // The first summon after start-up (the page holds keys until then): its first key,
  // then the rest of the queries.
  await summon(1);
  await timeKeys(popup, "input[role=combobox]");
  const keys = TYPED.join("").split("").slice(0, KEYSTROKES);
  for (const key of keys) await pressTimed(popup, key === "\b" ? "Backspace" : key);
  const typed = await takeLatencies(popup);
  await popup.keyboard.press("Escape");

  // Later summons: the first key of each.
  const summoned: Latency[] = [];
  for (let i = 0; i < SUMMONS; i++) {
    await summon(i + 2);
    await takeLatencies(popup); // the Escape before
    await pressTimed(popup, FIRST_KEY);
    summoned.push(...(await takeLatencies(popup)));
    await popup.keyboard.press("Escape");
  }
  const shown = await popup.evaluate(() => (window as unknown as { shown: number[] }).shown);

  console.log(
    [
      `popup, ${PROMPTS} prompts (headless Chromium, test host), ${THINK_MS} ms between the list drawn and the first key`,
      summary("first keystroke after start-up (at the first summon)", typed.slice(0, 1)),
      summary(`first keystroke after a later summon ("${FIRST_KEY}")`, summoned),
      summary("keystrokes after start-up, the first one aside", typed.slice(1)),
      `  popup-shown to the reloaded list's frame, ${shown.length} summons: median ${ms(quantile(shown, 0.5))}, ` +
        `min ${ms(Math.min(...shown))}, max ${ms(Math.max(...shown))}`,
    ].join("\n"),
  );
});
