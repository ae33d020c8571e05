// The AI pack dialog against the real native side: the instruction as it reaches the
// clipboard, the agent's scratch file in the packs folder, and the watcher reading it
// on the page's clock while the test writes the file in steps.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Locator, Page } from "@playwright/test";
import { test, expect } from "./harness";
import type { TestHost } from "./host";
import { pauseClockSoon } from "./manager-kit";
import { openSettings } from "./manager-views";
import { shootBothModes } from "./screens";
import { WEB_DIR } from "../browser/paths";

test.use({ hostOptions: { fixture: "small-library" }, viewport: { width: 1100, height: 900 } });
test.describe.configure({ timeout: 120_000 });

const GOLDEN = join(WEB_DIR, "tests", "e2e", "golden");
const golden = (name: string) => readFileSync(join(GOLDEN, name), "utf8");

async function openGenerate(host: TestHost, windows: { open(label: string): Promise<Page> }): Promise<Locator> {
  const main = await openSettings(host, windows);
  await main.getByRole("button", { name: "Generate pack with AI…" }).first().click();
  const dialog = main.getByRole("dialog", { name: "Generate pack with AI" });
  await expect(dialog.getByRole("textbox", { name: "Topic" })).toBeFocused();
  return dialog;
}

async function clipboardText(host: TestHost): Promise<string> {
  return (await host.clipboard()).text ?? "";
}

// The scratch file's path as the agent instruction names it.
function pathIn(instruction: string): string {
  const m = /replacing its contents:\n\n(.*)\n\n/.exec(instruction);
  if (!m?.[1]) throw new Error("no path in the instruction");
  return m[1];
}

const PACK = (name: string, titles: string[]) =>
  JSON.stringify({ name, prompts: titles.map((title) => ({ title, text: `${title} {clipboard}`, tags: ["review"] })) });

test.describe("instructions", () => {
  test("chat: an empty topic copies nothing; a topic copies the instruction and offers the clipboard's reply", async ({
    host,
    windows,
  }) => {
    const dialog = await openGenerate(host, windows);
    await host.setClipboard("before");
    await dialog.getByRole("button", { name: "Copy prompt" }).click();
    await expect(dialog.page().getByText("Describe a topic first")).toBeVisible();
    await expect(dialog.getByRole("textbox", { name: "Topic" })).toBeFocused();
    expect(await clipboardText(host)).toBe("before");

    await dialog.getByRole("textbox", { name: "Topic" }).fill("  Rust error handling ");
    await dialog.getByRole("button", { name: "Copy prompt" }).click();
    await expect(dialog.page().getByText("Copied — paste it into your AI chat")).toBeVisible();
    expect(await clipboardText(host)).toBe(golden("chat-topic.txt"));
    await expect(dialog.getByRole("button", { name: "Copy again" })).toBeVisible();
    await expect(dialog.getByRole("region", { name: "What the AI gets" })).toContainText("Generate a pack for: Rust error handling");

    // The AI's reply, fenced as chats write it, comes back through the review.
    await host.setClipboard("```json\n" + PACK("Rust", ["Explain this error", "Suggest a fix"]) + "\n```");
    await dialog.getByRole("button", { name: "Import reply from clipboard" }).click();
    await expect(dialog.getByRole("checkbox", { name: "Explain this error" })).toBeChecked();
    await shootBothModes(dialog.page(), "manager-generate-chat-review");
    await dialog.getByRole("button", { name: "Add 2 prompts" }).click();
    await expect(dialog).toBeHidden();
    const library = JSON.parse((await host.files())["snippets.json"] ?? "[]") as { title: string; pack: string }[];
    expect(library.filter((p) => p.pack === "Rust").map((p) => p.title)).toEqual(["Explain this error", "Suggest a fix"]);
    // Closing after an import says nothing of a scratch file.
    await expect(dialog.page().getByText(/The agent's file stays/)).toHaveCount(0);
  });

  test("agent without a topic: the project survey, a scratch file, the path in the instruction", async ({ host, windows }) => {
    const dialog = await openGenerate(host, windows);
    await dialog.getByRole("radio", { name: "Coding agent — writes the file" }).click();
    await expect(dialog.getByText(/^Empty topic: the agent surveys the project/)).toBeVisible();
    await expect(dialog.getByRole("region", { name: "What the AI gets" })).toContainText("(created at step 1)");
    await dialog.getByRole("button", { name: "Create file & copy instructions" }).click();
    await expect(dialog.page().getByText("Instructions copied — paste them to your agent")).toBeVisible();
    const text = await clipboardText(host);
    const path = pathIn(text);
    expect(path.startsWith(join(host.dataDir, "packs", "generated") + "/")).toBe(true);
    expect(text.replace(path, "{path}")).toBe(golden("agent-survey.txt"));
    // Real time runs here: the seconds shown depend on how busy the machine is.
    await expect(dialog.getByRole("status")).toContainText(`Watching ${path} … `);
    await shootBothModes(dialog.page(), "manager-generate-agent-watching");
  });

  test("agent with an existing pack's name in other letters: a scratch copy of that pack, named as the pack is", async ({
    host,
    windows,
  }) => {
    const dialog = await openGenerate(host, windows);
    await dialog.getByRole("radio", { name: "Coding agent — writes the file" }).click();
    await dialog.getByRole("textbox", { name: "Topic" }).fill("WORK");
    await expect(dialog.getByText(/^Creates a scratch copy of this pack/)).toBeVisible();
    await dialog.getByRole("button", { name: "Create file & copy instructions" }).click();
    await expect(dialog.page().getByText("Instructions copied — paste them to your agent")).toBeVisible();
    const text = await clipboardText(host);
    const path = pathIn(text);
    expect(text.replace(path, "{path}")).toBe(golden("agent-existing.txt"));
    const scratch = JSON.parse(readFileSync(path, "utf8")) as { name: string; prompts: { title: string }[] };
    expect(scratch.name).toBe("Work");
    expect(scratch.prompts.map((p) => p.title)).toEqual(["Review this diff", "Standup notes"]);
  });
});

test("the watcher: invalid text is passed over, a pack opens the review, the same pack after a cancel does not", async ({
  host,
  windows,
  context,
}) => {
  await context.clock.install();
  const dialog = await openGenerate(host, windows);
  const page = dialog.page();
  await dialog.getByRole("radio", { name: "Coding agent — writes the file" }).click();
  await dialog.getByRole("textbox", { name: "Topic" }).fill("Shell");
  await dialog.getByRole("button", { name: "Create file & copy instructions" }).click();
  const status = dialog.getByRole("status");
  await expect(status).toContainText("… 0 s");
  // The clock stands still from here, so each step is one of the watcher's reads: on a
  // busy machine real seconds passed between the steps and ran the count on.
  await pauseClockSoon(page);
  const path = pathIn(await clipboardText(host));
  const review = dialog.getByRole("button", { name: /^Add \d+ prompt/ });

  writeFileSync(path, '{"name": "Shell", "prompts": [ {"title": "half');
  const paused = (await elapsedMs(status)) / 1000;
  await page.clock.runFor(2_000);
  await expect(status).toContainText(`… ${paused + 2} s`);
  await page.clock.runFor(2_000);
  await expect(status).toContainText(`… ${paused + 4} s`);
  await expect(review).toHaveCount(0);

  writeFileSync(path, PACK("Shell", ["List big files", "Explain this command"]));
  await page.clock.runFor(2_000);
  await expect(review).toHaveText("Add 2 prompts");
  // The toast is put up on a timer of its own.
  await page.clock.runFor(100);
  await expect(page.getByText("The agent wrote the pack — review it below")).toBeVisible();
  await expect(status).toHaveCount(0);

  // Cancelled: watching again, and the same text stays passed over.
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await expect(status).toContainText("… 0 s");
  await page.clock.runFor(6_000);
  await expect(status).toContainText("… 6 s");
  await expect(review).toHaveCount(0);

  writeFileSync(path, PACK("Shell", ["List big files", "Explain this command", "Find the process on a port"]));
  await page.clock.runFor(2_000);
  await expect(review).toHaveText("Add 3 prompts");
});

test("the watcher's time, Stop and Keep watching, and the file named on closing", async ({ host, windows, context }) => {
  await context.clock.install();
  const dialog = await openGenerate(host, windows);
  const page = dialog.page();
  await dialog.getByRole("radio", { name: "Coding agent — writes the file" }).click();
  await dialog.getByRole("button", { name: "Create file & copy instructions" }).click();
  const status = dialog.getByRole("status");
  await expect(status).toContainText("… 0 s");
  // The page clock stands still from here, so the seconds shown are the clock's steps
  // alone: a busy machine let real seconds pass between the steps and the reads.
  await pauseClockSoon(page);
  const path = pathIn(await clipboardText(host));
  const stillNothing = dialog.getByText(/^Still nothing after/);

  for (const [seconds, text] of [
    [58, "58 s"],
    [60, "1 min 0 s"],
    [88, "1 min 28 s"],
  ] as const) {
    await page.clock.runFor(seconds * 1000 - (await elapsedMs(status)));
    await expect(status).toContainText(`… ${text}`);
  }
  await expect(stillNothing).toHaveCount(0);
  await page.clock.runFor(2_000);
  await expect(stillNothing).toHaveText(
    "Still nothing after 1 min — agents can take a while; you can also close this dialog and import the file later from Settings → Backup and import.",
  );

  await dialog.getByRole("button", { name: "Stop" }).click();
  await expect(status).toHaveText("Not watching.");
  await page.clock.runFor(10_000);
  await expect(status).toHaveText("Not watching.");
  await dialog.getByRole("button", { name: "Keep watching" }).click();
  await expect(status).toContainText("… 0 s");

  // The dialog's closing waits for its animation, on the page's own time.
  await page.clock.resume();
  await page.keyboard.press("Escape");
  await expect(dialog).toBeHidden();
  const told = page.getByText(
    `The agent's file stays. To bring it in later: Settings → Backup and import → Import… → From file…, then pick ${path}`,
  );
  await expect(told).toBeVisible();
  await page.getByRole("button", { name: "Show file" }).click();
  await expect.poll(async () => (await host.effects()).openedFolders.concat((await host.effects()).shownItems)).toContain(path);
});

// The seconds the status shows, in milliseconds.
async function elapsedMs(status: Locator): Promise<number> {
  const text = (await status.textContent()) ?? "";
  const m = /… (?:(\d+) min )?(\d+) s/.exec(text);
  return m ? (Number(m[1] ?? 0) * 60 + Number(m[2])) * 1000 : 0;
}
