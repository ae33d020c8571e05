// The native end of the page bridge, run by the window shell at document start in the
// top frame only, in a script world of its own: the page's scripts, and every frame's,
// run in another world and never see the script message handler "vellumo" this
// script holds. It takes the calls page_bridge.js sends as "vellumo-bridge-call"
// events on the document, forwards each message text unchanged while this document
// is the top frame of the program's own origin, and answers with a
// "vellumo-bridge-reply" event (the protocol is described in page_bridge.js).
//
// The window shell runs it inside a block that first declares `ownOrigin`, the
// origin of the program's pages.
(() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.vellumo;
  if (!channel) return;
  const doc = document;

  const errorText = (e) => (e && typeof e.message === "string" ? e.message : String(e));
  const reply = (id, kind, text) =>
    doc.dispatchEvent(new CustomEvent("vellumo-bridge-reply", { detail: `${id}:${kind}:${text}` }));

  // The last answer of each command that the native side numbered ("kept:<n>:" before
  // it): a later call of that command says it holds number n ("kept:<n>" and a line
  // feed before the message), and when its answer is that text again the native side
  // sends "kept:<n>" alone, which stands for it here. A library of megabytes then
  // crosses from the native side once, not at every call that reads it.
  const KEPT = "kept:";
  const kept = new Map();
  const CMD_START = '{"cmd":"';
  const commandOf = (message) => {
    if (!message.startsWith(CMD_START)) return null;
    const end = message.indexOf('"', CMD_START.length);
    return end < 0 ? null : message.slice(CMD_START.length, end);
  };
  // The answer a reply stands for; null when it names a text this page does not hold.
  const answerOf = (cmd, text) => {
    if (!text.startsWith(KEPT)) return text;
    const colon = text.indexOf(":", KEPT.length);
    const number = text.slice(KEPT.length, colon < 0 ? text.length : colon);
    if (colon >= 0) {
      const answer = text.slice(colon + 1);
      if (cmd !== null) kept.set(cmd, { number, answer });
      return answer;
    }
    const held = cmd !== null ? kept.get(cmd) : undefined;
    return held && held.number === number ? held.answer : null;
  };

  doc.addEventListener("vellumo-bridge-call", (e) => {
    const detail = e.detail;
    if (typeof detail !== "string") return;
    if (window !== window.top || location.origin !== ownOrigin) return;
    const idEnd = detail.indexOf(":");
    if (idEnd <= 0) return;
    const id = detail.slice(0, idEnd);
    // Taken: the caller waits for the reply event.
    e.preventDefault();
    e.stopImmediatePropagation();
    const message = detail.slice(idEnd + 1);
    const cmd = commandOf(message);
    const held = cmd !== null ? kept.get(cmd) : undefined;
    let sent;
    try {
      sent = channel.postMessage(held ? `${KEPT}${held.number}\n${message}` : message);
    } catch (err) {
      reply(id, "failed", errorText(err));
      return;
    }
    Promise.resolve(sent).then(
      (text) => {
        if (typeof text !== "string") {
          reply(id, "none", "");
          return;
        }
        const answer = answerOf(cmd, text);
        if (answer === null) reply(id, "failed", "the native side answered with a text this page does not hold");
        else reply(id, "ok", answer);
      },
      (err) => reply(id, "failed", errorText(err)),
    );
  });
})();
