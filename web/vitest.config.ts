import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { readIdentity, readUpdateFeed } from "./identity";

const identity = readIdentity();

export default defineConfig({
  plugins: [react()],
  define: {
    __VELLUMO_VERSION__: JSON.stringify(identity.version),
    __VELLUMO_PRODUCT__: JSON.stringify(identity.productName),
    __VELLUMO_IDENTIFIER__: JSON.stringify(identity.identifier),
    __VELLUMO_UPDATE_FEED__: JSON.stringify(readUpdateFeed()),
    __VELLUMO_DONATION_URL__: JSON.stringify(identity.donationUrl),
    __VELLUMO_PROBLEM_REPORT_URL__: JSON.stringify(identity.problemReportUrl),
  },
  test: {
    include: ["src/**/*.test.{ts,tsx}"],
    environment: "node",
    // The property tests run thousands of cases; CTest runs this suite beside the C++ and
    // browser suites, and on a busy machine 5 s is not enough for them.
    testTimeout: 30_000,
  },
});
