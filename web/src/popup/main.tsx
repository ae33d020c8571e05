import { createRoot } from "react-dom/client";
import { PRODUCT_NAME } from "../panel/version";

// Placeholder until the popup page is built.
const root = document.getElementById("root");
if (root) createRoot(root).render(<p>{PRODUCT_NAME}</p>);
