// The page's door to the native side under test: the window shell's own bridge script
// (src/shell/gtk/page_bridge.js), run on top of a stand-in for WebKit's script message
// handler that carries each message to the test host. The page's bridge module cannot
// tell this from the window shell.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { WEB_DIR } from "../browser/paths";

/** The name of the binding the stand-in posts through (exposed on each page). */
export const POST_BINDING = "__vellumoHarnessPost";

const BRIDGE_SOURCE = join(WEB_DIR, "..", "src", "shell", "gtk", "page_bridge.js");

/**
 * The init script each page gets before its own scripts. Like the window shell's user
 * script it runs in the top frame only: a frame inside the page gets no door.
 */
export function doorScript(): string {
  const bridge = readFileSync(BRIDGE_SOURCE, "utf8");
  return `if (window === window.top) {
  (() => {
    const binding = ${JSON.stringify(POST_BINDING)};
    const vellumo = Object.freeze({ postMessage: (text) => window[binding](text) });
    Object.defineProperty(window, "webkit", {
      value: Object.freeze({ messageHandlers: Object.freeze({ vellumo }) }),
      configurable: false,
      enumerable: false,
      writable: false,
    });
  })();
${bridge}
}`;
}
