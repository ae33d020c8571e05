// The page's door to the native side under test: the window shell's own bridge scripts
// (src/shell/gtk/page_bridge_world.js and page_bridge.js), run on top of a stand-in for
// WebKit's script message handler that posts each message to the test host's own HTTP
// origin (POST /ipc) with the page's door token, and reads the answer envelope. The
// window shell runs the world script in a script world of its own; here both run in
// the page's world, which changes nothing for the page: they meet through events on
// the document either way. The page's bridge module cannot tell this from the window
// shell.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { WEB_DIR } from "../browser/paths";

/** The name of the page's function the stand-in posts through (a benchmark may wrap it). */
export const POST_BINDING = "__vellumoHarnessPost";

/** The header that carries a page's door token. */
export const DOOR_HEADER = "X-Vellumo-Door";

const SHELL_DIR = join(WEB_DIR, "..", "src", "shell", "gtk");

/**
 * The init script each page gets before its own scripts. Like the window shell's user
 * scripts it runs in the top frame only: a frame inside the page gets no door. The
 * world script forwards calls only from `ownOrigin`, the origin the pages are served
 * from; the host runs a message as the program's own page's only when its Origin is
 * that origin, and nothing without the page's `token`.
 */
export function doorScript(ownOrigin: string, token: string): string {
  const world = readFileSync(join(SHELL_DIR, "page_bridge_world.js"), "utf8");
  const bridge = readFileSync(join(SHELL_DIR, "page_bridge.js"), "utf8");
  return `if (window === window.top) {
  {
    const binding = ${JSON.stringify(POST_BINDING)};
    const send = window.fetch.bind(window);
    const headers = { ${JSON.stringify(DOOR_HEADER)}: ${JSON.stringify(token)} };
    // The body goes as a Blob of slices: Chromium uploads a library of megabytes that
    // way about three times faster than the same text as one string.
    const Piece = 256 * 1024;
    const body = (text) => {
      const pieces = [];
      for (let at = 0; at < text.length; ) {
        // Never between the two halves of a surrogate pair: each piece is encoded apart.
        let end = Math.min(at + Piece, text.length);
        const last = text.charCodeAt(end - 1);
        if (end < text.length && last >= 0xd800 && last <= 0xdbff) end -= 1;
        pieces.push(text.slice(at, end));
        at = end;
      }
      return new Blob(pieces);
    };
    window[binding] = (text) =>
      send(${JSON.stringify(ownOrigin + "/ipc")}, { method: "POST", headers, body: body(text) }).then((r) =>
        r.text().then((answer) => (r.ok ? answer : Promise.reject(new Error(answer)))),
      );
    const vellumo = Object.freeze({ postMessage: (text) => window[binding](text) });
    Object.defineProperty(window, "webkit", {
      value: Object.freeze({ messageHandlers: Object.freeze({ vellumo }) }),
      configurable: false,
      enumerable: false,
      writable: false,
    });
  }
  {
    const ownOrigin = ${JSON.stringify(ownOrigin)};
${world}
  }
${bridge}
}`;
}
