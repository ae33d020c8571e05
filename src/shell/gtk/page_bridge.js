// The page side of the native bridge, run by the window shell in the top frame of
// every page before the page's own scripts. It publishes one frozen global,
// __VELLUMO_IPC__, which web/src/panel/bridge.ts wraps for the pages:
//   invoke(name, args)  -> a promise, settled once: the command's reply, or its error
//                          value (a text, or a structured refusal)
//   listen(event, cb)   -> an unlisten function; cb receives the event's payload
//   dispatch(event, payload) is what the native side runs to deliver an event.
// Calls travel as JSON text over the script message handler "vellumo", whose reply
// is the text {"ok":value} or {"error":value}. The native side takes the calling
// window from the web view that sent the message, never from the message.
(() => {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__VELLUMO_IPC__")) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.vellumo;
  const listeners = new Map();

  const errorText = (e) => (e && typeof e.message === "string" ? e.message : String(e));

  function invoke(name, args) {
    if (typeof name !== "string") return Promise.reject("a command name must be a text");
    if (!channel) return Promise.reject("the native side is not reachable from this page");
    let message;
    try {
      message = JSON.stringify({ cmd: name, args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(errorText(e));
    }
    return channel.postMessage(message).then(
      (text) => {
        // A view that goes away settles its open calls without a text.
        if (typeof text !== "string") throw "the native side ended the call without an answer";
        const answer = JSON.parse(text);
        if (Object.prototype.hasOwnProperty.call(answer, "ok")) return answer.ok;
        throw answer.error;
      },
      (e) => {
        throw errorText(e);
      },
    );
  }

  function listen(event, callback) {
    if (typeof event !== "string" || typeof callback !== "function") return () => {};
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    // Each registration is its own entry, so listening twice with one function
    // needs two unlistens, and unlistening twice is harmless.
    const entry = { callback };
    set.add(entry);
    return () => {
      set.delete(entry);
      if (set.size === 0 && listeners.get(event) === set) listeners.delete(event);
    };
  }

  // An event nobody listens to is dropped; one listener's failure does not keep the
  // event from the others.
  function dispatch(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const entry of [...set]) {
      try {
        entry.callback(payload);
      } catch (e) {
        console.error(e);
      }
    }
  }

  // The drag region: a primary press directly on an element that carries the
  // attribute moves the window, a double press maximizes or restores it.
  const DRAG_ATTRIBUTE = "data-vellumo-drag-region";
  document.addEventListener(
    "mousedown",
    (e) => {
      if (e.button !== 0 || !(e.target instanceof Element) || !e.target.hasAttribute(DRAG_ATTRIBUTE)) return;
      e.preventDefault();
      const command = e.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging";
      if (e.detail <= 2) invoke(command, {}).catch(() => {});
    },
    true,
  );

  Object.defineProperty(window, "__VELLUMO_IPC__", {
    value: Object.freeze({ invoke, listen, dispatch }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
