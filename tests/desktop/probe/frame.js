// A frame inside a page tries, when the top frame asks, every way to the native side
// its own window offers, and tells the top frame (postMessage) what happened. A
// command that got through would show as a "from-frame" report. (Being of the page's
// origin, the frame could also reach into the top window and use its door, as the
// page's own code does: no frame of another origin can.)
let asked = false;
window.addEventListener("message", async (e) => {
  if (e.data !== "try" || asked) return;
  asked = true;
  const message = JSON.stringify({ cmd: "probe_report", args: { what: "from-frame", value: null } });
  const tried = {};
  const attempt = (name, fn) => {
    try {
      tried[name] = fn();
    } catch (e) {
      tried[name] = `threw ${e && e.name}`;
    }
  };
  attempt("ipc", () => typeof window.__VELLUMO_IPC__);
  // The handler's name where page scripts run: twice, to be logged once.
  let posts = [];
  attempt("post", () => {
    const handler = window.webkit.messageHandlers.vellumo;
    posts = [handler.postMessage(message), handler.postMessage(message)];
    return "sent";
  });
  const call = (target) => {
    const event = new CustomEvent("vellumo-bridge-call", { detail: `1:${message}`, cancelable: true });
    return target.dispatchEvent(event) ? "not taken" : "taken";
  };
  attempt("ownDocument", () => call(document));
  // What each post settled with: a reply would be a text.
  const settled = await Promise.allSettled(posts);
  tried.replies = settled.map((r) => (r.status === "fulfilled" ? typeof r.value : "rejected")).join(",");
  window.top.postMessage(tried, "*");
});
