// The manager page with 10,000 prompts in 50 packs, in headless Chromium against the
// test host: (1) opening the page until the tree is painted, (2) one edit (a pin from
// the prompt menu) until its save is answered and the tree repainted, with the shares
// of the page's serialisation, the transfer, the native save and the page's own work.
//
//   node node_modules/@playwright/test/cli.js test --config bench/playwright.config.ts
//
// Timings: (1) from the navigation's start to the first frame painted after the tree
// shows its rows (the page's own clock); (2) from the click to the first frame painted
// after the confirmation the page shows once save_snippets has answered, split into
// the page's work up to the post (the change applied and the message written: the
// click to the message handed to the harness's door), the transfer both ways (the
// post to its answer, less the host's time), the native side (the host's time from
// the message's arrival to its answer: parse, decode, save, reply) and the page's
// work after the answer (the rest). The whole message's JSON.stringify, timed apart
// on the same library, is printed beside them: what writing it anew would cost; and so
// is the harness's upload of the last save's message alone, to a door the host refuses
// once it has read the body.
// The host is the build it is given (the dev build runs under the sanitizers: its
// native share reads high; a Release host gives the shipping figure). The transfer is
// the test harness's (the page's fetch to the host's own origin, the answer let go by
// the harness once the events before it reached the pages), not the window shell's.
import { DOOR_HEADER, POST_BINDING } from "../tests/e2e/door";
import { test, expect } from "../tests/e2e/harness";
import { benchPrompts, libraryFolder, median, reloadUntilTreePainted } from "./library";

const PROMPTS = 10_000;
const PACKS = 50;
const ROUNDS = 5;

test.describe.configure({ timeout: 600_000 });
// 50 packs of 200 prompts, bodies of 40 to 160 words.
test.use({ hostOptions: { fixture: libraryFolder(benchPrompts(20_000, PROMPTS, PACKS, [40, 160])) } });

test("manager page with 10,000 prompts", async ({ host, windows }) => {
  await host.showManager();
  const page = await windows.open("main");
  const opened: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    opened.push(await reloadUntilTreePainted(page));
  }

  // Each message the page posts, timed in the page from its post to the answer
  // (serialised already: the bridge writes the text before it posts it).
  type Post = { bytes: number; at: number; ms: number };
  await page.evaluate((binding) => {
    const w = window as unknown as Record<string, unknown> & { __posts: Post[]; __lastPost?: string };
    const post = w[binding] as (text: string) => Promise<unknown>;
    w.__posts = [];
    w[binding] = (text: string) => {
      const t0 = performance.now();
      return post(text).then((answer) => {
        w.__posts.push({ bytes: text.length, at: t0, ms: performance.now() - t0 });
        // The longest message is the last save's (the whole library).
        if (text.length >= (w.__lastPost?.length ?? 0)) w.__lastPost = text;
        return answer;
      });
    };
  }, POST_BINDING);

  const edits: number[] = [];
  const posted: number[] = [];
  const bridged: number[] = [];
  const native: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const first = page.getByRole("treeitem", { level: 2 }).first();
    await first.click({ button: "right" });
    const pin = page.getByRole("menu").getByRole("menuitem", { name: /^(Pin|Unpin)$/ });
    // Until the first frame painted after the confirmation, which the page shows once
    // save_snippets has answered and the tree has taken the change.
    const watch = page.evaluate(
      () =>
        new Promise<number>((resolve) => {
          const w = window as unknown as { __clicked: number; __posts: unknown[] };
          const seen = new MutationObserver(() => {
            const toast = [...document.querySelectorAll("[data-sonner-toast]")].find((t) => /^(Pinned|Unpinned)$/.test(t.textContent ?? ""));
            if (!toast || toast.hasAttribute("data-seen")) return;
            toast.setAttribute("data-seen", "");
            seen.disconnect();
            requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - w.__clicked)));
          });
          seen.observe(document.body, { childList: true, subtree: true });
          document.addEventListener(
            "click",
            () => {
              w.__clicked = performance.now();
              w.__posts.length = 0;
            },
            { capture: true, once: true },
          );
        }),
    );
    await pin.click();
    edits.push(await watch);
    const { posts, clicked } = await page.evaluate(() => {
      const w = window as unknown as { __posts: Post[]; __clicked: number };
      return { posts: w.__posts, clicked: w.__clicked };
    });
    const save = posts.reduce((a, b) => (b.bytes > a.bytes ? b : a));
    posted.push(save.at - clicked);
    bridged.push(save.ms);
    native.push(host.pageCallTimes.filter((c) => c.command === "save_snippets").at(-1)!.hostMs);
  }

  // The whole message written anew, apart: JSON.stringify of the command's message
  // with the library as the native side sends it.
  const serialised = await page.evaluate(async (rounds) => {
    const reply = (await window.__VELLUMO_IPC__!.invoke("get_snippets", {})) as { snippets: unknown[]; revision: number };
    const times: number[] = [];
    for (let i = 0; i < rounds; i++) {
      const t0 = performance.now();
      JSON.stringify({ cmd: "save_snippets", args: { snippets: reply.snippets, baseRevision: reply.revision } });
      times.push(performance.now() - t0);
    }
    return times;
  }, ROUNDS);

  // The harness's transfer alone: the last save's message posted the way the door
  // posts it (a Blob of 256 KiB slices) to a door the host refuses once it has read
  // the body, so nothing is parsed or saved: what an edit that sends the whole library
  // pays here before the program sees it.
  const uploaded = await page.evaluate(
    async ({ rounds, header }) => {
      const text = (window as unknown as { __lastPost: string }).__lastPost;
      const piece = 256 * 1024;
      const times: number[] = [];
      for (let i = 0; i < rounds; i++) {
        const t0 = performance.now();
        const pieces: string[] = [];
        for (let at = 0; at < text.length; at += piece) pieces.push(text.slice(at, at + piece));
        const answer = await fetch(`${location.origin}/ipc`, { method: "POST", headers: { [header]: "refused" }, body: new Blob(pieces) });
        await answer.text();
        times.push(performance.now() - t0);
      }
      return { times, bytes: new Blob([text]).size };
    },
    { rounds: ROUNDS, header: DOOR_HEADER },
  );

  const total = median(edits);
  const toPost = median(posted);
  const hostMs = median(native);
  const transfer = Math.max(0, median(bridged) - hostMs);
  const rest = Math.max(0, total - toPost - median(bridged));
  const share = (x: number) => `${x.toFixed(0)} ms (${((100 * x) / total).toFixed(0)} %)`;
  const report = [
    `library: ${PROMPTS} prompts in ${PACKS} packs, ${ROUNDS} rounds, medians`,
    `open to tree painted: ${median(opened).toFixed(0)} ms (rounds: ${opened.map((x) => x.toFixed(0)).join(", ")})`,
    `one edit to save answered and the tree repainted: ${total.toFixed(0)} ms, min ${Math.min(...edits).toFixed(0)}, max ${Math.max(...edits).toFixed(0)} (rounds: ${edits.map((x) => x.toFixed(0)).join(", ")})`,
    `  the page to the post (the change applied, the message written) ${share(toPost)}, transfer both ways ${share(transfer)}, ` +
      `native save_snippets ${share(hostMs)}, the page after the answer (the tree, the toast) ${share(rest)}`,
    `  (the whole message written anew with JSON.stringify: ${median(serialised).toFixed(0)} ms)`,
    `  (the harness's upload alone: the last save's message, ${(uploaded.bytes / 1e6).toFixed(1)} MB, to a refused door: ${median(uploaded.times).toFixed(0)} ms)`,
  ].join("\n");
  process.stdout.write(`\n${report}\n`);
  await test.info().attach("manager-page-bench", { body: report, contentType: "text/plain" });
});
