import { createRoot } from "react-dom/client";
import { APP_VERSION } from "../panel/version";

// Placeholder until the manager page is built.
const root = document.getElementById("root");
if (root) createRoot(root).render(<p>Vellumo {APP_VERSION}</p>);
