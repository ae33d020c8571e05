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
    let sent;
    try {
      sent = channel.postMessage(detail.slice(idEnd + 1));
    } catch (err) {
      reply(id, "failed", errorText(err));
      return;
    }
    Promise.resolve(sent).then(
      (text) => (typeof text === "string" ? reply(id, "ok", text) : reply(id, "none", "")),
      (err) => reply(id, "failed", errorText(err)),
    );
  });
})();
