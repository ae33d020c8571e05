// Builds the gallery page, then serves it (and the pages' own build, when there is
// one) under the application's page policy for the browser tests.
import { existsSync } from "node:fs";
import { join } from "node:path";
import type { TestProject } from "vitest/node";
import { build } from "vite";
import { pagePolicy } from "./page-policy";
import { GALLERY_PAGE, GALLERY_SITE, WEB_DIR } from "./paths";
import { serveFolder } from "./server";

declare module "vitest" {
  export interface ProvidedContext {
    policy: string;
    galleryUrl: string;
    // The origin serving the pages' own build, or "" when it has not been built.
    pagesOrigin: string;
  }
}

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  await build({ configFile: join(WEB_DIR, "tests/browser/vite.gallery.config.ts") });
  const policy = pagePolicy();
  const gallery = await serveFolder(GALLERY_SITE, policy);
  const dist = process.env.VELLUMO_WEB_DIST;
  const pages = dist && existsSync(join(dist, "index.html")) ? await serveFolder(dist, policy) : null;
  project.provide("policy", policy);
  project.provide("galleryUrl", gallery.origin + GALLERY_PAGE);
  project.provide("pagesOrigin", pages?.origin ?? "");
  return async () => {
    await gallery.close();
    await pages?.close();
  };
}
