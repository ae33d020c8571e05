// Debian's Chromium, driven by playwright-core; never a downloaded browser.
import { chromium, type Browser, type Page } from "playwright-core";

const CHROMIUM = process.env.VELLUMO_CHROMIUM ?? "/usr/bin/chromium";

export function launchChromium(): Promise<Browser> {
  // playwright gives every launch a fresh, temporary user-data-dir of its own.
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

export interface PolicyViolation {
  directive: string;
  blocked: string;
}

// Collects every content-policy violation of the page: the page's own reports, and
// the console errors the browser writes for loads it refused.
export async function watchPolicy(page: Page): Promise<PolicyViolation[]> {
  const violations: PolicyViolation[] = [];
  await page.exposeFunction("__reportViolation", (v: PolicyViolation) => void violations.push(v));
  await page.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (e) => {
      const report = (window as unknown as { __reportViolation: (v: PolicyViolation) => void }).__reportViolation;
      report({ directive: e.effectiveDirective, blocked: e.blockedURI });
    });
  });
  page.on("console", (msg) => {
    if (msg.type() === "error" && /Content Security Policy/i.test(msg.text())) {
      violations.push({ directive: "console", blocked: msg.text() });
    }
  });
  return violations;
}
