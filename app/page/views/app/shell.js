// The desktop window's title bar and context menu come from the suite's shared page scripts.
// The page works without them, so a missing or broken one is skipped without a word: each is
// looked at first, because the host answers an unknown file with the page itself, which a
// script element would run as code and fail loudly.

const TITLEBAR_CSS = "./shell/titlebar.css";
const TITLEBAR_JS = "./shell/titlebar.js";
const CONTEXT_MENU = "../context-menu.js";

// The desktop window's own scheme hands fetch no content type, so a file without one is told
// from the page (which the host gives for an unknown file) by its first character.
export async function looksLike(win, address, type) {
  try {
    const answer = await win.fetch(address, { cache: "no-cache" });
    if (!answer.ok) return false;
    const given = answer.headers.get("content-type") || "";
    if (given) return type.test(given);
    return !/^\s*</.test(await answer.text());
  } catch {
    return false;
  }
}

const isScript = (win, address) => looksLike(win, address, /javascript/i);
const isStyleSheet = (win, address) => looksLike(win, address, /text\/css/i);

async function loadTitlebar(win) {
  const doc = win.document;
  if (await isStyleSheet(win, TITLEBAR_CSS)) {
    const link = doc.createElement("link");
    link.rel = "stylesheet";
    link.href = TITLEBAR_CSS;
    doc.head.appendChild(link);
  }
  if (await isScript(win, TITLEBAR_JS)) {
    const script = doc.createElement("script");
    script.src = TITLEBAR_JS;
    doc.head.appendChild(script);
  }
}

async function loadContextMenu(win, say, linkFor) {
  const address = new URL(CONTEXT_MENU, import.meta.url).href;
  if (!(await isScript(win, address))) return;
  const module = await import(address);
  if (typeof module.installContextMenu === "function") await module.installContextMenu(win, { say, linkFor });
}

// `linkFor(route)` gives the address that Copy link puts on the clipboard.
export function installShell(win, { say, linkFor }) {
  if (typeof win.fetch !== "function") return Promise.resolve();
  return Promise.all([
    loadTitlebar(win).catch(() => {}),
    loadContextMenu(win, say, linkFor).catch(() => {}),
  ]);
}
