// Where a benchmark imports the page's modules from: this working tree, or the page as it
// stood at a given commit (exported once into a temporary folder), so that one run can print
// the figures of an older page beside today's.

import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const made = [];

process.on("exit", () => {
  for (const folder of made) rmSync(folder, { recursive: true, force: true });
});

// Returns a function from a module path inside app/page to its file URL.
export function pageAt(ref = null) {
  let root = path.join(repo, "app", "page");
  if (ref) {
    const folder = mkdtempSync(path.join(tmpdir(), "pellam-bench-"));
    made.push(folder);
    const archive = execFileSync("git", ["-C", repo, "archive", "--format=tar", ref, "--", "app/page"], { maxBuffer: 1 << 30 });
    execFileSync("tar", ["-x", "-C", folder], { input: archive });
    root = path.join(folder, "app", "page");
  }
  return (modulePath) => pathToFileURL(path.join(root, modulePath)).href;
}

// "--name value" from the command line, or the fallback.
export function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

export function median(times) {
  const sorted = [...times].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
