// What the specs of the manager's editor, overview, settings and import review share:
// the files as the program wrote them, and the settings page opened.
import type { Page } from "@playwright/test";
import { expect } from "./harness";
import type { TestHost } from "./host";

export interface StoredPrompt {
  id: string;
  title: string;
  text: string;
  pack: string;
  group: string;
  tags: string[];
  configValues: Record<string, string>;
}

export async function storedLibrary(host: TestHost): Promise<StoredPrompt[]> {
  return JSON.parse((await host.files())["snippets.json"] ?? "[]") as StoredPrompt[];
}

export async function storedConfig(host: TestHost): Promise<Record<string, unknown>> {
  return JSON.parse((await host.files())["config.json"] ?? "{}") as Record<string, unknown>;
}

/** The manager built by the program, its page open on the settings. */
export async function openSettings(host: TestHost, windows: { open(label: string): Promise<Page> }): Promise<Page> {
  await host.showManager();
  const main = await windows.open("main");
  await main.getByRole("button", { name: "Settings" }).click();
  await expect(main.getByRole("region", { name: "General" })).toBeVisible();
  return main;
}

