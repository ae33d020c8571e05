// Where the browser tests put what they build and draw: under the CMake build folder
// when CTest runs them, else in web/.gallery-out (ignored by git).
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const WEB_DIR = resolve(fileURLToPath(new URL("../..", import.meta.url)));
export const GALLERY_OUT = process.env.VELLUMO_BINARY_DIR
  ? join(process.env.VELLUMO_BINARY_DIR, "web-gallery")
  : join(WEB_DIR, ".gallery-out");
export const GALLERY_SITE = join(GALLERY_OUT, "site");
export const SCREENSHOTS = join(GALLERY_OUT, "screenshots");
// The gallery page inside the built site (Vite keeps its path below web/).
export const GALLERY_PAGE = "/tests/browser/gallery/index.html";
