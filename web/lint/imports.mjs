// The page code's layers, checked on every import of web/src: core imports nothing of
// panel or the pages, panel nothing of the pages, and the popup and the manager
// nothing of each other. A file's layer is its first folder under src/; an import's
// layer is where its relative path lands. Bare package names are not checked.
//   node lint/imports.mjs [src folder]     exits 1 and lists the faults
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

// What each layer may import, besides itself.
export const ALLOWED = {
  core: [],
  panel: ["core"],
  popup: ["core", "panel"],
  manager: ["core", "panel"],
};

// Static imports and re-exports (`from "x"`), side-effect imports (`import "x"`) and
// dynamic imports (`import("x")`).
const SPECIFIER = /\bfrom\s*["']([^"']+)["']|\bimport\s*\(?\s*["']([^"']+)["']/g;

function layerOf(srcDir, file) {
  const rel = relative(srcDir, file);
  if (rel.startsWith("..")) return null;
  const first = rel.split(sep)[0];
  return first in ALLOWED ? first : null;
}

function* sourceFiles(dir) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) yield* sourceFiles(path);
    else if (/\.(ts|tsx|mts|js|jsx|mjs)$/.test(name)) yield path;
  }
}

// Every import that crosses the layers the wrong way, as "file: import".
export function importFaults(srcDir) {
  const faults = [];
  for (const file of sourceFiles(srcDir)) {
    const from = layerOf(srcDir, file);
    if (!from) continue;
    const text = readFileSync(file, "utf8");
    for (const match of text.matchAll(SPECIFIER)) {
      const specifier = match[1] ?? match[2];
      if (!specifier.startsWith(".")) continue;
      const to = layerOf(srcDir, resolve(dirname(file), specifier));
      if (!to || to === from || ALLOWED[from].includes(to)) continue;
      faults.push(`${relative(srcDir, file)}: "${specifier}" (${from} may not import ${to})`);
    }
  }
  return faults;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const srcDir = resolve(process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), "..", "src"));
  const faults = importFaults(srcDir);
  if (faults.length > 0) {
    console.error(`Imports against the page layers:\n  ${faults.join("\n  ")}`);
    process.exit(1);
  }
  console.log("page imports follow the layers");
}
