// Generated libraries for the page benchmarks: the same prompts for the same seed.
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import type { Snippet } from "../src/core/types";

function seeded(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const WORDS =
  "review refactor plan test debug deploy summary email draft meeting notes bug fix code explain translate outline release feature design api docs error query report weekly status reply checklist security audit".split(
    " ",
  );

export type BenchPrompt = Required<Pick<Snippet, "id" | "title" | "text" | "pack" | "group" | "uses" | "pinned" | "pinnedAt">> & {
  tags: string[];
  configValues: Record<string, string>;
};

// `count` prompts spread over `packs` packs, each pack with three groups and ungrouped
// prompts, bodies of `words[0]` to `words[1]` words.
export function benchPrompts(seed: number, count: number, packs: number, words: [number, number]): BenchPrompt[] {
  const rand = seeded(seed);
  const word = () => WORDS[Math.floor(rand() * WORDS.length)]!;
  const prompts: BenchPrompt[] = [];
  for (let i = 0; i < count; i++) {
    const pack = `Pack ${String(i % packs).padStart(2, "0")}`;
    const g = Math.floor(rand() * 4);
    const body = Array.from({ length: words[0] + Math.floor(rand() * (words[1] - words[0] + 1)) }, word).join(" ");
    prompts.push({
      id: `p${i}`,
      title: `${word()} ${word()} ${i}`,
      text: body,
      tags: [word()],
      pack,
      group: g === 0 ? "" : `Group ${g}`,
      configValues: {},
      uses: Math.floor(rand() * 50),
      pinned: false,
      pinnedAt: 0,
    });
  }
  return prompts;
}

const FILLER = "Name the files you read, the tests you ran and what they showed; say which cases stay open.".split(" ");

// program_bench's generated prompts for its typing and opening rows, padded to about
// 1,000 bytes, over two packs: every text holds "what could break mos" and every title
// "prompt" and "on".
export function typingPrompts(count: number): BenchPrompt[] {
  return Array.from({ length: count }, (_, i) => {
    let text = `Look at the change below and list what could break, most likely first.\n\n{clipboard}\n\nTopic ${i % 97}: keep the answer short and concrete.`;
    for (let w = 0; text.length < 1000; w++) text += (w % 12 === 0 ? "\n" : " ") + FILLER[w % FILLER.length]!;
    return {
      id: `generated-${i}`,
      title: `Prompt ${i} on topic ${i % 97}`,
      text,
      tags: ["review", `topic${i % 13}`],
      pack: i % 2 ? "Writing" : "Coding",
      group: i % 4 === 0 ? "" : `Group ${i % 7}`,
      configValues: {},
      uses: i % 9,
      pinned: false,
      pinnedAt: 0,
    };
  });
}

// A data folder holding the library and settings that have seen the popup.
export function libraryFolder(prompts: readonly BenchPrompt[]): string {
  const folder = mkdtempSync(join(tmpdir(), "vellumo-bench-"));
  writeFileSync(join(folder, "snippets.json"), JSON.stringify(prompts));
  writeFileSync(join(folder, "config.json"), JSON.stringify({ hotkey: "ctrl+alt+v", popupSeen: true, theme: "light" }));
  return folder;
}

export const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

// Reloads the manager's page; the page's time from the navigation's start to the first
// frame painted after the tree shows its rows.
export async function reloadUntilTreePainted(page: Page): Promise<number> {
  await page.reload();
  return page.evaluate(
    () =>
      new Promise<number>((resolve) => {
        const check = () => {
          if (document.querySelector('[role="treeitem"][aria-level="2"]'))
            requestAnimationFrame(() => setTimeout(() => resolve(performance.now())));
          else requestAnimationFrame(check);
        };
        check();
      }),
  );
}
