// How fast the popup answers over 10,000 prompts: from a key press in the search box to
// the next animation frame with the list drawn (median and p95 over 50 keystrokes),
// and from "popup-shown" to the first frame showing the reloaded list. The library is
// the core's generated one; the native side is the real program on the test host.
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { generate } from "../../web/src/core/benchLibrary";
import { test } from "../../web/tests/e2e/harness";

const PROMPTS = Number(process.env.VELLUMO_BENCH_PROMPTS ?? 10_000);
const KEYSTROKES = 50;
const SUMMONS = Number(process.env.VELLUMO_BENCH_SUMMONS ?? 5);
// Queries typed one key at a time; Backspace counts as a keystroke too.
const TYPED = ["review code", "\b\b\b\bplan", "\b\b\b\b\b\b\b\b\b\b\b#debug sum", "\b\b\b\b\b\b\b\b\b\b@pack 3 to", "\b\b"];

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

test.use({ hostOptions: { fixture: fixture() } });

test("popup over 10,000 prompts", async ({ host, windows }) => {
  const popup = await windows.open("popup");
  await popup.waitForFunction(() => document.querySelector("[data-loads]")?.getAttribute("data-loads") !== "0", null, { timeout: 120_000 });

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
  for (let i = 0; i < SUMMONS; i++) {
    await host.pressHotkey();
    await host.releaseHotkey();
    await popup.waitForFunction((n) => (window as unknown as { shown: number[] }).shown.length === n, i + 1);
    await popup.keyboard.press("Escape");
  }
  await host.pressHotkey();
  await host.releaseHotkey();
  const shown = await popup.evaluate(() => (window as unknown as { shown: number[] }).shown);

  // Key press to the next animation frame, the list drawn for the new query.
  await popup.evaluate(() => {
    const w = window as unknown as { lat: number[] };
    w.lat = [];
    const input = document.querySelector<HTMLInputElement>("input[role=combobox]")!;
    input.addEventListener(
      "keydown",
      () => {
        const t0 = performance.now();
        requestAnimationFrame(() => w.lat.push(performance.now() - t0));
      },
      true,
    );
  });
  const keys = TYPED.join("").split("").slice(0, KEYSTROKES);
  for (let i = 0; i < keys.length; i++) {
    await popup.keyboard.press(keys[i] === "\b" ? "Backspace" : keys[i]!);
    await popup.waitForFunction((n) => (window as unknown as { lat: number[] }).lat.length === n, i + 1);
  }
  const lat = await popup.evaluate(() => (window as unknown as { lat: number[] }).lat);
  const drawn = await popup.locator("#prompt-list [data-index]").count();
  const rest = lat.slice(1);
  console.log(
    [
      `popup, ${PROMPTS} prompts, ${lat.length} keystrokes (headless Chromium, test host); ${drawn} list items drawn`,
      `  first keystroke after the summon: ${ms(lat[0]!)}`,
      `  keystroke to frame: median ${ms(quantile(lat, 0.5))}, p95 ${ms(quantile(lat, 0.95))}, max ${ms(Math.max(...lat))}` +
        ` (without the first: median ${ms(quantile(rest, 0.5))}, p95 ${ms(quantile(rest, 0.95))})`,
      `  popup-shown to the reloaded list's frame, ${shown.length} summons: median ${ms(quantile(shown, 0.5))}, ` +
        `p95 ${ms(quantile(shown, 0.95))}, min ${ms(Math.min(...shown))}`,
    ].join("\n"),
  );
});
