// The About section of the settings page: which code is running, in a form a
// person can paste into a bug report. A classic script, loaded before the
// page's modules; it publishes `EvrinAbout` on the window. The facts come from
// the host's about_info; in a browser there is no host to ask.
(function (root, commonModule) {
  "use strict";

  const IN_BROWSER = "Build details are available in the desktop app.";
  const UNREADABLE = "The build details could not be read: ";
  const COPY = "Copy details";
  const COPIED = "Copied";
  const NO_CLIPBOARD = "Could not reach the clipboard";
  const LABEL_RESET_MS = 2000;
  // The desktop framework this host is built on names the framework row.
  const FRAMEWORK = "WebKitGTK";

  // A classic script cannot import core.js; this is the same escaping.
  function escapeHtml(value) {
    if (value === null || value === undefined) return "";
    return String(value)
      .replace(/&/g, "&amp;")
      .replace(/</g, "&lt;")
      .replace(/>/g, "&gt;")
      .replace(/"/g, "&quot;")
      .replace(/'/g, "&#039;");
  }

  function text(value) {
    return typeof value === "string" ? value : value === null || value === undefined ? "" : String(value);
  }

  function errorText(error) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }

  function userAgent() {
    const nav = root && root.navigator;
    return nav && typeof nav.userAgent === "string" ? nav.userAgent : "";
  }

  // "AppleWebKit 605.1.15" from the user-agent text, or "".
  function engine(agent) {
    const match = /AppleWebKit\/[0-9.]+/.exec(agent || "");
    return match ? match[0].replace("/", " ") : "";
  }

  // The commit as people read it; `words` is appended for a build with local changes.
  function commitText(a, words) {
    const state = text(a.gitState);
    if (state.startsWith("git failed")) return `unknown (${state})`;
    return text(a.commit) + (a.modified === true ? words : "");
  }

  function localTime(iso) {
    const value = text(iso);
    if (!value) return "";
    const date = new Date(value);
    if (Number.isNaN(date.getTime())) return value;
    return date.toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" });
  }

  function lines(a) {
    const release = text(a.release);
    return [
      `${text(a.app)} ${text(a.version)}`,
      `EvrinOffice ${text(a.suiteVersion)}` + (release ? ` (${release})` : ", development build"),
      `Build ${text(a.build) || "not recorded"}, commit ${commitText(a, " with uncommitted changes")}`,
      `Built ${text(a.built)} for ${text(a.target)} (${text(a.profile)})`,
      `${FRAMEWORK} ${text(a.framework)}`,
      userAgent(),
    ];
  }

  function updateWording(kind, detail) {
    switch (kind) {
      case "latest": return "You have the latest version";
      case "unreachable": return "Could not reach the update server";
      case "managed": return text(detail);
      case "unsupported": return "This build cannot update itself";
      case "available": return `Version ${text(detail)} is available`;
      default: return "";
    }
  }

  function rows(pairs) {
    return pairs
      .filter(([, value]) => value !== "")
      .map(([label, value]) => `<dt>${escapeHtml(label)}</dt><dd>${escapeHtml(value)}</dd>`)
      .join("");
  }

  // The section's markup for a record.
  function markup(a) {
    const profile = text(a.profile);
    const platform = text(a.target) + (profile === "release" ? "" : `, ${profile} build`);
    const facts = rows([
      ["Suite", `EvrinOffice ${text(a.suiteVersion)}`],
      ["Release", text(a.release) || "Development build"],
    ]);
    const build = rows([
      ["Build", text(a.build) || "not recorded"],
      ["Commit", commitText(a, " (with uncommitted changes)")],
      ["Committed", localTime(a.commitDate)],
      ["Built", localTime(a.built)],
      ["Platform", platform],
      [FRAMEWORK, text(a.framework)],
      ["Engine", engine(userAgent())],
    ]);
    return (
      `<p class="about-app">${escapeHtml(`${text(a.app)} ${text(a.version)}`)}</p>` +
      `<dl class="about-facts">${facts}</dl>` +
      `<details class="about-build"><summary>Build details</summary>` +
      `<dl class="about-facts">${build}</dl></details>` +
      `<button type="button" class="about-copy">${COPY}</button>`
    );
  }

  function bindCopy(host, a) {
    const button = host.querySelector(".about-copy");
    if (!button) return;
    let reset = null;
    button.addEventListener("click", () => {
      const clipboard = root && root.navigator && root.navigator.clipboard;
      const written = clipboard && typeof clipboard.writeText === "function"
        ? Promise.resolve().then(() => clipboard.writeText(lines(a).join("\n")))
        : Promise.reject(new Error("no clipboard"));
      written.then(
        () => { button.textContent = COPIED; },
        () => { button.textContent = NO_CLIPBOARD; },
      ).then(() => {
        if (reset !== null) clearTimeout(reset);
        reset = setTimeout(() => {
          reset = null;
          button.textContent = COPY;
        }, LABEL_RESET_MS);
      });
    });
  }

  // A host redrawn while a call is out is filled only by the latest call.
  const generations = new WeakMap();

  function fill(host) {
    if (!host) return Promise.resolve();
    host.textContent = "";
    const generation = (generations.get(host) || 0) + 1;
    generations.set(host, generation);
    const bridge = root && root.__DESKTOP__;
    if (!bridge || !bridge.core || typeof bridge.core.invoke !== "function") {
      host.textContent = IN_BROWSER;
      return Promise.resolve();
    }
    return Promise.resolve()
      .then(() => bridge.core.invoke("about_info", {}))
      .then(
        (record) => {
          if (generations.get(host) !== generation) return;
          const a = record && typeof record === "object" ? record : {};
          host.innerHTML = markup(a);
          bindCopy(host, a);
        },
        (error) => {
          if (generations.get(host) !== generation) return;
          host.textContent = UNREADABLE + errorText(error);
        },
      );
  }

  // Folding sections elsewhere in the suite fill their body when first opened.
  function bindFolds(doc) {
    for (const fold of doc.querySelectorAll(".about-fold")) {
      fold.addEventListener("toggle", () => {
        if (!fold.open) return;
        fill(fold.querySelector("#about-body") || fold.querySelector(".about-body"));
      });
    }
  }

  const EvrinAbout = Object.freeze({ fill, lines, updateWording });

  if (commonModule && typeof commonModule === "object" && commonModule.exports) {
    commonModule.exports = EvrinAbout;
  } else if (root) {
    root.EvrinAbout = EvrinAbout;
    const doc = root.document;
    if (doc && typeof doc.querySelectorAll === "function") {
      if (doc.readyState === "loading") doc.addEventListener("DOMContentLoaded", () => bindFolds(doc));
      else bindFolds(doc);
    }
  }
})(
  typeof window !== "undefined" ? window : globalThis,
  typeof module !== "undefined" ? module : undefined,
);
