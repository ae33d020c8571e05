import { createRoot } from "react-dom/client";
import { applyAppearance, invoke } from "../panel";
import { keyGate } from "./app/earlyKeys";
import { PopupApp } from "./app/PopupApp";

// Keys typed before the page can take them are held from the first moment on.
keyGate.install(
  window,
  (mark) => void invoke("plugin:window|key_mark_reached", { mark }).catch(() => {}),
  () => void invoke("plugin:window|key_taken").catch(() => {}),
  (key) => void invoke("plugin:window|hand_back_key", { code: key.code, down: key.down }).catch(() => {}),
);
applyAppearance();
const root = document.getElementById("root");
if (root) createRoot(root).render(<PopupApp />);
