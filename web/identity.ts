// The product's identity comes from the project's CMakeLists.txt, the one place it
// is declared, so the pages' version text cannot drift from the executable's.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

export interface Identity {
  productName: string;
  version: string;
  identifier: string;
  // The only two links the native side opens (open_url): the About page's buttons.
  donationUrl: string;
  problemReportUrl: string;
}

export function readIdentity(): Identity {
  const cmake = readFileSync(fileURLToPath(new URL("../CMakeLists.txt", import.meta.url)), "utf8");
  const pick = (re: RegExp, what: string): string => {
    const m = re.exec(cmake);
    if (!m?.[1]) throw new Error(`CMakeLists.txt declares no ${what}`);
    return m[1];
  };
  return {
    productName: pick(/set\(VELLUMO_PRODUCT_NAME "([^"]+)"\)/, "product name"),
    version: pick(/project\(\w+ VERSION ([0-9.]+)/, "version"),
    identifier: pick(/set\(VELLUMO_IDENTIFIER "([^"]+)"\)/, "identifier"),
    donationUrl: pick(/set\(VELLUMO_DONATION_URL "([^"]+)"\)/, "donation link"),
    problemReportUrl: pick(/set\(VELLUMO_PROBLEM_REPORT_URL "([^"]+)"\)/, "problem-report link"),
  };
}

// The release feed's address, as the build declares it (config/updater-feed.txt: the
// first line that is not a comment).
export function readUpdateFeed(): string {
  const text = readFileSync(fileURLToPath(new URL("../config/updater-feed.txt", import.meta.url)), "utf8");
  const line = text.split("\n").find((l) => l.trim() !== "" && !l.startsWith("#"));
  if (!line) throw new Error("config/updater-feed.txt declares no release feed");
  return line.trim();
}
