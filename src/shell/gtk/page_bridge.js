// The page side of the native bridge, run by the window shell in the top frame of
// every page before the page's own scripts. It publishes one frozen global,
// __VELLUMO_IPC__, which web/src/panel/bridge.ts wraps for the pages:
//   invoke(name, args, options) -> a promise, settled once: the command's reply, or its
//                          error value (a text, or a structured refusal); with
//                          options.text true, the reply as its JSON text, unread
//                          (a page that reads a large reply itself, or not at all);
//                          with options.argsText, a list of texts whose concatenation
//                          is JSON.stringify(args), that text is sent instead of
//                          writing args again (a page that keeps the JSON of what it
//                          saves: the message is the same, written once)
//   listen(event, cb)   -> an unlisten function; cb receives the event's payload
//   dispatch(event, payload) is what the native side runs to deliver an event.
// This script holds no channel to the native side itself. The script message handler
// lives in a script world of its own, where only page_bridge_world.js runs (top frame
// only); the two meet through events on this document, which a frame of another
// origin cannot reach. A call goes out as "vellumo-bridge-call" with the text
// "<id>:<message>" and is settled by "vellumo-bridge-reply" with "<id>:<kind>:<text>"
// (kind "ok": the native side's {"ok":value} or {"error":value}, or a numbered answer
// of a command, see `kept` below; "failed": the transport's error text; "none": the
// call ended without an answer). Details are texts: they cross between script worlds
// unchanged.
(() => {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__VELLUMO_IPC__")) return;
  const CALL_EVENT = "vellumo-bridge-call";
  const REPLY_EVENT = "vellumo-bridge-reply";
  const UNREACHABLE = "the native side is not reachable from this page";
  // Taken now, before any page script could replace them.
  const doc = document;
  const dispatchOn = EventTarget.prototype.dispatchEvent;
  const Custom = CustomEvent;
  const listeners = new Map();
  const pending = new Map();
  let nextId = 1;

  const errorText = (e) => (e && typeof e.message === "string" ? e.message : String(e));

  doc.addEventListener(REPLY_EVENT, (e) => {
    const detail = e.detail;
    if (typeof detail !== "string") return;
    const idEnd = detail.indexOf(":");
    const kindEnd = detail.indexOf(":", idEnd + 1);
    if (idEnd < 0 || kindEnd < 0) return;
    const call = pending.get(detail.slice(0, idEnd));
    if (!call) return;
    pending.delete(detail.slice(0, idEnd));
    const kind = detail.slice(idEnd + 1, kindEnd);
    const text = detail.slice(kindEnd + 1);
    if (kind === "ok") {
      call.settle(text);
    } else if (kind === "failed") {
      call.fail(text);
    } else {
      // A view that goes away settles its open calls without a text.
      call.fail("the native side ended the call without an answer");
    }
  });

  // The reply's value in the answer text, as written: {"ok":<value>}.
  const OK_START = '{"ok":';

  // The last answer of each command that the native side numbered ("kept:<n>:" before
  // it). A later call of that command says it holds number n ("kept:<n>" and a line
  // feed before its message), and when its answer is that text again the native side
  // sends "kept:<n>" alone, which stands for it here: a library of megabytes crosses
  // from the native side once, not at every call that reads it. When the answer
  // changed, it may send what changed instead ("kept:<m>~<n>,<front>,<back>:" before
  // what answer m has between the first <front> and the last <back> characters of
  // answer n). The answer kept is the text the page was given, so keeping it costs no
  // copy.
  const KEPT = "kept:";
  const CHANGE = /^(\d+)~(\d+),(\d+),(\d+)$/;
  const kept = new Map();
  // The answer a reply stands for, given what the call said it held; null when it
  // names a text the call did not hold.
  const answerOf = (name, held, text) => {
    if (!text.startsWith(KEPT)) return text;
    const colon = text.indexOf(":", KEPT.length);
    if (colon < 0) return held && text === `${KEPT}${held.number}` ? held.answer : null;
    let number = text.slice(KEPT.length, colon);
    let answer = text.slice(colon + 1);
    const change = CHANGE.exec(number);
    if (change) {
      const front = Number(change[3]);
      const back = Number(change[4]);
      if (!held || held.number !== change[2] || front + back > held.answer.length) return null;
      number = change[1];
      answer = held.answer.slice(0, front) + answer + held.answer.slice(held.answer.length - back);
    }
    kept.set(name, { number, answer });
    return answer;
  };

  function invoke(name, args, options) {
    if (typeof name !== "string") return Promise.reject("a command name must be a text");
    const given = options !== null && typeof options === "object" ? options : {};
    const asText = given.text === true;
    const id = String(nextId++);
    const held = kept.get(name);
    const head = held ? `${id}:${KEPT}${held.number}\n` : `${id}:`;
    // The call's detail, "<id>:<message>", as one flat text: the bridge's world takes
    // the message out of it as a slice, which copies nothing of a library's megabytes.
    let detail;
    try {
      if (Array.isArray(given.argsText)) {
        const pieces = [`${head}{"cmd":${JSON.stringify(name)},"args":`];
        for (const piece of given.argsText) pieces.push(piece);
        pieces.push("}");
        detail = pieces.join("");
      } else {
        detail = `${head}${JSON.stringify({ cmd: name, args: args === undefined ? {} : args })}`;
      }
    } catch (e) {
      return Promise.reject(errorText(e));
    }
    return new Promise((resolve, reject) => {
      pending.set(id, {
        settle: (reply) => {
          const text = answerOf(name, held, reply);
          if (text === null) {
            reject("the native side answered with a text this page does not hold");
            return;
          }
          if (asText && text.startsWith(OK_START) && text.endsWith("}")) {
            resolve(text.slice(OK_START.length, -1));
            return;
          }
          let answer;
          try {
            answer = JSON.parse(text);
          } catch (e) {
            reject(errorText(e));
            return;
          }
          if (Object.prototype.hasOwnProperty.call(answer, "ok")) resolve(asText ? JSON.stringify(answer.ok) : answer.ok);
          else reject(answer.error);
        },
        fail: reject,
      });
      // The bridge's world takes the call by cancelling the event; nobody did: no way out.
      const call = new Custom(CALL_EVENT, { detail, cancelable: true });
      if (dispatchOn.call(doc, call)) {
        pending.delete(id);
        reject(UNREACHABLE);
      }
    });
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
  doc.addEventListener(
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
