import { createRoot } from "react-dom/client";
import { applyAppearance } from "../panel";
import { App } from "./shell/App";
import { readOpening } from "./shell/opening";

// The last used look first, so the page never flashes in another theme.
applyAppearance();
const opening = readOpening();
const root = document.getElementById("root");
if (root) createRoot(root).render(<App opening={opening} />);
