// The content-security policy the application serves with its pages, read from the
// native source that defines it, so these tests load the pages under exactly that
// policy. The shell appends the build's script hashes to `script-src`; the test pages
// load their scripts from their own origin, which 'self' already admits.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { WEB_DIR } from "./paths";

const POLICY_SOURCE = join(WEB_DIR, "..", "src", "context", "page_policy.hpp");

export function pagePolicy(): string {
  const source = readFileSync(POLICY_SOURCE, "utf8");
  const declaration = /kPagePolicy\s*=\s*((?:\s*"(?:[^"\\]|\\.)*")+)\s*;/.exec(source);
  if (!declaration?.[1]) throw new Error(`${POLICY_SOURCE} declares no kPagePolicy`);
  // Adjacent C++ string literals are one string.
  const policy = [...declaration[1].matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]).join("");
  if (!policy.includes("font-src 'self'")) throw new Error(`unexpected page policy: ${policy}`);
  return policy;
}
