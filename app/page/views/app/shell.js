// The desktop window's title bar and context menu come from the suite's shared page scripts.
// The page works without them, so a missing or broken one is skipped without a word: each is
// looked at first, because the host answers an unknown file with the page itself, which a
// script element would run as code and fail loudly.

const TITLEBAR_CSS = "./shell/titlebar.css";
const TITLEBAR_JS = "./shell/titlebar.js";
const CONTEXT_MENU = "../context-menu.js";

async function isScript(win, address) {
  try {
    const answer = await win.fetch(address, { cache: "no-cache" });
    const type = answer.headers.get("content-type") || "";
    return answer.ok && /javascript/i.test(type);
  } catch {
    return false;
  }
}

async function isStyleSheet(win, address) {
  try {
    const answer = await win.fetch(address, { cache: "no-cache" });
    return answer.ok && /text\/css/i.test(answer.headers.get("content-type") || "");
  } catch {
    return false;
  }
}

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

async function loadContextMenu(win, say) {
  const address = new URL(CONTEXT_MENU, import.meta.url).href;
  if (!(await isScript(win, address))) return;
  const module = await import(address);
  if (typeof module.installContextMenu === "function") await module.installContextMenu(win, { say });
}

export function installShell(win, { say }) {
  if (typeof win.fetch !== "function") return Promise.resolve();
  return Promise.all([
    loadTitlebar(win).catch(() => {}),
    loadContextMenu(win, say).catch(() => {}),
  ]);
}
