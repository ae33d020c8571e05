import { createRoot } from "react-dom/client";
import { applyAppearance } from "../panel";
import { keyGate } from "./app/earlyKeys";
import { PopupApp } from "./app/PopupApp";

// Keys typed before the page can take them are held from the first moment on.
keyGate.install(window);
applyAppearance();
const root = document.getElementById("root");
if (root) createRoot(root).render(<PopupApp />);
