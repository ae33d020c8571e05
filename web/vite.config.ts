import { resolve } from "node:path";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { readIdentity, readUpdateFeed } from "./identity";

const identity = readIdentity();

export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: "./",
  define: {
    __VELLUMO_VERSION__: JSON.stringify(identity.version),
    __VELLUMO_PRODUCT__: JSON.stringify(identity.productName),
    __VELLUMO_IDENTIFIER__: JSON.stringify(identity.identifier),
    __VELLUMO_UPDATE_FEED__: JSON.stringify(readUpdateFeed()),
    __VELLUMO_DONATION_URL__: JSON.stringify(identity.donationUrl),
    __VELLUMO_PROBLEM_REPORT_URL__: JSON.stringify(identity.problemReportUrl),
  },
  build: {
    outDir: process.env.VELLUMO_WEB_OUT ?? "dist",
    emptyOutDir: true,
    // Fonts and images stay files: the page policy allows fonts only from the app itself.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        main: resolve(__dirname, "index.html"),
        popup: resolve(__dirname, "popup.html"),
      },
      output: {
        // What both pages share travels in one "panel" chunk.
        manualChunks(id) {
          if (id.includes("/src/core/") || id.includes("/src/panel/") || id.includes("node_modules")) return "panel";
          return undefined;
        },
      },
    },
  },
});
