// The top frame of framed.html asks its frame to try (now, and once it has loaded, in
// case it had not yet) and hands on what the frame reported.
const ipc = window.__VELLUMO_IPC__;
const frame = document.querySelector("iframe");
window.addEventListener("message", (e) => {
  if (e.source !== frame.contentWindow) return;
  ipc.invoke("probe_report", { what: "frame", value: e.data });
});
const ask = () => frame.contentWindow.postMessage("try", "*");
frame.addEventListener("load", ask);
ask();
