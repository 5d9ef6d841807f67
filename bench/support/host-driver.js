// Builds a small C++ program of bench/ against a CMake build folder's host libraries (built
// there first when missing), so a benchmark can drive the host's own code without a window.

import { execFileSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");

function library(build, name) {
  const found = execFileSync("find", [build, "-name", `lib${name}.a`], { encoding: "utf8" }).split("\n").filter(Boolean);
  if (found.length) return found[0];
  console.log(`building ${name} in ${build}`);
  execFileSync("cmake", ["--build", build, "-j2", "--target", name], { stdio: "inherit" });
  return library(build, name);
}

export function buildHostProgram({ source, output, build = path.join(repo, "build") }) {
  const flags = execFileSync("pkg-config", ["--cflags", "--libs", "glib-2.0", "libcurl", "nlohmann_json"], { encoding: "utf8" })
    .trim().split(/\s+/).filter(Boolean);
  execFileSync("g++", [
    "-std=c++20", "-O2", `-I${repo}`, source, "-o", output,
    library(build, "evrin_host_core"), library(build, "evrin_signin"), library(build, "evrin_text"), ...flags, "-pthread",
  ], { stdio: "inherit" });
  return output;
}
