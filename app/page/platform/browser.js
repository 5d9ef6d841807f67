// The platform adapter of a browser tab: routes live in the address bar, the
// web session signs in, local storage holds settings and the kept copy, and
// an offline worker keeps the page's own files.

import { cookieValue, decodeCookieValue } from "../core.js";
import { DEFAULT_SIGN_OUT_CSRF_COOKIE, SESSION_PATH } from "../data/api.js";
import { DEFAULT_BASE } from "../data/router.js";
import { pageEvents } from "./page-events.js";
import { browserNotices } from "./notices.js";

export const CACHE_KEY = "evrinpellam.cache";
// The browser keeps about five million characters for the whole site, shared
// with settings and the suite's other pages, so a larger copy is not kept.
export const MAX_CHARS = 1500000;
export const NARROW_QUERY = "(max-width: 640px)";
export const WORKER_SCRIPT = "sw.js";

// The keys of a Web Storage object, which has no list of them, only an index.
export function storageKeys(storage) {
  if (!storage) return [];
  const keys = [];
  for (let index = 0; index < storage.length; index += 1) {
    const key = storage.key(index);
    if (key !== null) keys.push(key);
  }
  return keys;
}

// Blocked or private-mode storage reads as empty and ignores writes. The
// storage is looked up at each call, since merely reaching it may throw.
export function safeStorage(lookup) {
  const reach = () => {
    try {
      return lookup() || null;
    } catch {
      return null;
    }
  };
  return {
    getItem(key) {
      try {
        const storage = reach();
        return storage ? storage.getItem(key) : null;
      } catch {
        return null;
      }
    },
    setItem(key, value) {
      try {
        const storage = reach();
        if (storage) storage.setItem(key, value);
      } catch {
        // Refused: the value is simply not kept.
      }
    },
    removeItem(key) {
      try {
        const storage = reach();
        if (storage) storage.removeItem(key);
      } catch {
        // Refused: nothing to do.
      }
    },
    // What is stored, so that everything under one prefix can be removed.
    keys() {
      try {
        return storageKeys(reach());
      } catch {
        return [];
      }
    },
  };
}

export function browserCacheBackend(win = globalThis) {
  return {
    maxChars: MAX_CHARS,
    // In a browser the copy is shown only to the account it names.
    needsAccount: true,
    async read() {
      try {
        return win.localStorage.getItem(CACHE_KEY);
      } catch {
        return null;
      }
    },
    // A refusal is left to the cache, which then deletes what it had.
    async write(text) {
      win.localStorage.setItem(CACHE_KEY, text);
    },
    async clear() {
      try {
        win.localStorage.removeItem(CACHE_KEY);
      } catch {
        // Nothing can be removed from a storage that cannot be reached.
      }
    },
  };
}

function loadedResources(win) {
  try {
    const entries = win.performance && win.performance.getEntriesByType
      ? win.performance.getEntriesByType("resource")
      : [];
    return entries.map((entry) => entry.name).filter((name) => typeof name === "string" && name);
  } catch {
    return [];
  }
}

// The files fetched before the worker was in charge are named to it, so that
// a reload straight after the first visit opens with no connection.
//
// The worker sits beside the page at the base folder. Named from the base
// rather than from the document, since the page also opens at a board's or a
// task's address, where "./" would register a second worker for that folder
// alone.
export async function registerOfflinePage(win = globalThis) {
  const container = win.navigator && win.navigator.serviceWorker;
  if (!container) return false;
  await container.register(DEFAULT_BASE + WORKER_SCRIPT, { scope: DEFAULT_BASE });
  const registration = await container.ready;
  const urls = [String(win.location.href), ...loadedResources(win)];
  const worker = registration && registration.active;
  if (worker) worker.postMessage({ type: "keep", urls });
  return true;
}

export async function readSession(transport, timeoutMs = 0) {
  try {
    const options = timeoutMs > 0 ? { timeoutMs } : {};
    return await transport.request(SESSION_PATH, options);
  } catch {
    return null;
  }
}

function goTo(win, address) {
  if (win.location && typeof win.location.assign === "function") win.location.assign(address);
  else win.location.href = address;
}

// The server ends the web session with a redirect after a form post, which a
// script request would not follow.
export function signOutForm(win, session) {
  const answer = session || {};
  const cookieName = answer.signOutCsrfCookie || DEFAULT_SIGN_OUT_CSRF_COOKIE;
  const doc = win.document;
  let cookieText = "";
  try {
    cookieText = (doc && doc.cookie) || "";
  } catch {
    cookieText = "";
  }
  const token = cookieValue(cookieText, cookieName);
  if (!answer.signOutUrl || token === null) {
    goTo(win, answer.accountUrl || "/account/");
    return;
  }
  const form = doc.createElement("form");
  form.method = "post";
  form.action = answer.signOutUrl;
  const fields = {
    csrfmiddlewaretoken: decodeCookieValue(token),
    next: "/pellam/",
  };
  for (const [name, value] of Object.entries(fields)) {
    const input = doc.createElement("input");
    input.type = "hidden";
    input.name = name;
    input.value = value;
    form.appendChild(input);
  }
  doc.body.appendChild(form);
  form.submit();
}

export function createBrowserPlatform(win = globalThis) {
  const doc = () => win.document || null;
  const fetchImpl = typeof win.fetch === "function" ? (...args) => win.fetch(...args) : null;

  return {
    name: "browser",
    isDesktop: false,
    desktop: null,
    base: DEFAULT_BASE,
    history: win.history,
    location: win.location,
    listen(handler) {
      win.addEventListener("popstate", handler);
      return () => win.removeEventListener("popstate", handler);
    },
    storage: safeStorage(() => win.localStorage),
    sessionStorage: safeStorage(() => win.sessionStorage),
    cookie() {
      try {
        return (doc() && doc().cookie) || "";
      } catch {
        return "";
      }
    },
    fetchImpl,
    ...pageEvents(win),
    cacheBackend: browserCacheBackend(win),
    registerWorker: () => registerOfflinePage(win),
    matchNarrow: () => (typeof win.matchMedia === "function" ? win.matchMedia(NARROW_QUERY) : null),
    docking: null,
    ...browserNotices(win),
  };
}
