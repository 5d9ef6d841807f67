// Runs one of the page's plain scripts (the ones that publish globals instead of exporting) in
// a fresh context and answers that context, so a test reads what the script published.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import vm from "node:vm";

const PAGE = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

export function loadClassicScript(relativePath, globals = {}) {
  const context = vm.createContext({ console, setTimeout, clearTimeout, ...globals });
  vm.runInContext(readFileSync(join(PAGE, relativePath), "utf8"), context, { filename: relativePath });
  return context;
}
