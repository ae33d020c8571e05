// Builds the test-only gallery page with the pages' own build settings (the same
// plugins, the same file-only assets), but as its only input and into the test
// output folder: it never becomes part of the pages' build.
import { resolve } from "node:path";
import { defineConfig, type UserConfig } from "vite";
import pagesConfig from "../../vite.config";
import { GALLERY_SITE, WEB_DIR } from "./paths";

const pages = pagesConfig as UserConfig;

export default defineConfig({
  ...pages,
  root: WEB_DIR,
  logLevel: "error",
  build: {
    ...pages.build,
    outDir: GALLERY_SITE,
    emptyOutDir: true,
    rollupOptions: {
      ...pages.build?.rollupOptions,
      input: { gallery: resolve(WEB_DIR, "tests/browser/gallery/index.html") },
    },
  },
});
