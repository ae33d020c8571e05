// Key presses timed inside the page, for the page benchmarks: from the key's press in a
// field to the next animation frame (the page's work for the key done) and to the task
// after that frame (the frame painted).
import type { Page } from "@playwright/test";

// Per key press: [to the next frame, to the task after it], in milliseconds.
export type Latency = [number, number];

// Times every key pressed in the field `selector` names from now on.
export async function timeKeys(page: Page, selector: string): Promise<void> {
  await page.evaluate((sel) => {
    const w = window as unknown as { lat: [number, number][] };
    w.lat = [];
    document.querySelector<HTMLInputElement>(sel)!.addEventListener(
      "keydown",
      () => {
        const t0 = performance.now();
        requestAnimationFrame(() => {
          const frame = performance.now() - t0;
          const after = new MessageChannel();
          after.port1.onmessage = () => w.lat.push([frame, performance.now() - t0]);
          after.port2.postMessage(null);
        });
      },
      true,
    );
  }, selector);
}

// Presses a key and waits for its timing.
export async function pressTimed(page: Page, key: string): Promise<void> {
  const n = await page.evaluate(() => (window as unknown as { lat: unknown[] }).lat.length);
  await page.keyboard.press(key);
  await page.waitForFunction((k) => (window as unknown as { lat: unknown[] }).lat.length === k, n + 1);
}

// The timings taken since the last call, which starts a new series.
export const takeLatencies = (page: Page): Promise<Latency[]> =>
  page.evaluate(() => (window as unknown as { lat: Latency[] }).lat.splice(0));
