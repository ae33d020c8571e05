// A page that exercises the native bridge and reports what it saw through the
// command "probe_report" ({what, value}); the test's command handler records it.
const ipc = window.__VELLUMO_IPC__;
const label = document.documentElement.dataset.window;
const report = (what, value) => ipc.invoke("probe_report", { what, value: value === undefined ? null : value });
const settle = (promise) =>
  promise.then(
    (value) => ({ ok: value }),
    (error) => ({ error }),
  );

ipc.listen("probe-echo", (payload) => report("echo", payload));
ipc.listen("popup-shown", () => report("popup-shown"));
const unlisten = ipc.listen("probe-once", () => report("once"));
ipc.listen("probe-unlisten", () => unlisten());
ipc.listen("probe-ping", () => report("pong", location.href));
ipc.listen("probe-navigate", (url) => {
  location.href = url;
  // A timer set now runs once the navigation the assignment scheduled has been tried
  // (and, when the shell is asked about it, asked).
  setTimeout(() => report("navigate-tried", url), 0);
});
ipc.listen("probe-written", async () =>
  report("written", {
    text: await ipc.invoke("written_command", {}, { text: true }),
    value: await ipc.invoke("written_command", {}),
  }),
);
ipc.listen("probe-slow", async () => report("slow", await settle(ipc.invoke("slow_command", {}))));

// Storage first: the other window reads what this one wrote.
const seen = localStorage.getItem("probe-shared");
localStorage.setItem("probe-shared", `written by ${label}`);

await report("loaded", {
  inlineRan: window.__inlineRan === true,
  opening: window.__VELLUMO_OPENING__ ?? null,
  storage: seen,
  config: await settle(ipc.invoke("get_config")),
  structured: await settle(ipc.invoke("refuse_structured", { n: 1 })),
  unknown: await settle(ipc.invoke("no_such_command")),
  unanswered: await settle(ipc.invoke("drop_reply")),
  hide: await settle(ipc.invoke("plugin:window|hide", {})),
  drag: await settle(ipc.invoke("plugin:window|start_dragging", {})),
  listen: await settle(ipc.invoke("plugin:event|listen", { event: "x" })),
  overwrite: (() => {
    try {
      window.__VELLUMO_IPC__ = null;
    } catch {
      // frozen global: assignment throws in strict module code
    }
    return window.__VELLUMO_IPC__ === ipc;
  })(),
});
