// The platform adapter of the desktop window: every API call and the kept
// copy go through the host's commands, there is no address bar, and docking
// turns the window into a narrow panel at the right edge of the screen.

import { NARROW_QUERY, readSession, signOutForm, storageKeys } from "./browser.js";
import { pageEvents } from "./page-events.js";
import { desktopNotices } from "./notices.js";
import { reconcileAndReload } from "../data/account.js";
import { accountIdOf } from "../data/api.js";

export { readSession, signOutForm };

export const DOCKED_WIDTH = 460;
export const DOCKED_MIN_HEIGHT = 640;
export const DOCKED_MAX_HEIGHT = 900;
export const DOCKED_MIN_SIZE = Object.freeze({ width: 430, height: 560 });
export const WIDE_MIN_SIZE = Object.freeze({ width: 430, height: 640 });

// The host keeps the copy in a private file bound to the sign-in; the tag
// taken before a read makes sure its data is never kept under another one.
export function desktopCacheBackend(invoke) {
  let tag = null;
  return {
    async begin() {
      try {
        tag = await invoke("pellam_cache_tag", {});
      } catch {
        // The old tag stays; the host then refuses the write.
      }
    },
    async read() {
      return invoke("pellam_cache_read", {});
    },
    async write(text) {
      return invoke("pellam_cache_write", { text, tag });
    },
    async clear() {
      return invoke("pellam_cache_clear", {});
    },
  };
}

function freshFullState() {
  return { size: null, position: null, maximized: false };
}

// Sizes the framework reports are physical pixels; the content size it sets
// is logical, so a remembered physical size goes back through the scale.
export function createDocking(bridge, full = freshFullState()) {
  const ops = () => (bridge && bridge.window && typeof bridge.window === "object" ? bridge.window : bridge);

  // Whether the window is docked now. Docking a docked window again must not
  // take the panel for the full window, or leaving would never give it back.
  let docked = false;

  async function enter() {
    const win = ops();
    const scale = (await win.scaleFactor()) || 1;
    const inner = await win.innerSize();
    const logicalHeight = inner.height / scale;
    if (!docked) {
      full.size = { width: inner.width, height: inner.height };
      const position = await win.outerPosition();
      full.position = position ? { x: position.x, y: position.y } : null;
      full.maximized = Boolean(await win.isMaximized());
      if (full.maximized) await win.unmaximize();
    }
    await win.setMinSize({ ...DOCKED_MIN_SIZE });
    const height = Math.max(DOCKED_MIN_HEIGHT, Math.min(logicalHeight, DOCKED_MAX_HEIGHT));
    await win.setSize({ width: DOCKED_WIDTH, height });
    docked = true;
    const monitor = await win.currentMonitor();
    if (!monitor) return;
    const area = monitor.workArea || { position: monitor.position, size: monitor.size };
    // The toolkit applies a resize when the window manager answers, so the sizes read straight
    // after it may still be the old ones. Their difference is the frame, which the resize does
    // not change; the docked width plus that frame is the outer width either way.
    const outer = await win.outerSize();
    const content = await win.innerSize();
    const frame = Math.max(0, outer.width - content.width);
    await win.setPosition({
      x: area.position.x + area.size.width - (DOCKED_WIDTH * scale + frame),
      y: area.position.y,
    });
  }

  async function leave() {
    const win = ops();
    docked = false;
    await win.setMinSize({ ...WIDE_MIN_SIZE });
    if (full.maximized) {
      await win.maximize();
      return;
    }
    if (!full.size) return;
    const scale = (await win.scaleFactor()) || 1;
    await win.setSize({ width: full.size.width / scale, height: full.size.height / scale });
    if (full.position) await win.setPosition({ ...full.position });
  }

  return { enter, leave, full };
}

function passThroughSession(win) {
  let session = null;
  try {
    session = win.sessionStorage || null;
  } catch {
    session = null;
  }
  if (!session) return null;
  return {
    getItem: (key) => session.getItem(key),
    setItem: (key, value) => session.setItem(key, value),
    removeItem: (key) => session.removeItem(key),
    keys: () => storageKeys(session),
  };
}

// Whether the host holds a device token; a host that cannot say is taken as signed out.
export async function hasSignIn(invoke) {
  try {
    return Boolean(await invoke("account_signed_in", {}));
  } catch {
    return false;
  }
}

// Names the signed-in account once the account site answers, which may take long or never
// happen offline. Nothing waits for it: the host binds the kept copy to the token, so reads are
// kept and drawn meanwhile. Another account's kept data is dropped and read again.
export function nameAccount(win, { store, transport, cache, sync }) {
  const Account = win.Account;
  if (!Account || typeof Account.whoAmI !== "function") return Promise.resolve();
  return Promise.resolve()
    .then(() => Account.whoAmI())
    .then(async (name) => {
      const answer = await readSession(transport);
      const account = answer && answer.account ? answer.account : {};
      store.set("data", {
        account: { ...account, name: name || account.name || "", signedIn: Boolean(name) },
      });
      const id = answer && answer.account ? accountIdOf(answer.account) : null;
      await reconcileAndReload({ cache, sync }, id === null ? "" : String(id));
    })
    .catch(() => {});
}

// Links the desktop hands the program (evrinpellam: links) reach the page as text; the bridge
// keeps any that came before the page listened. Each is given to `handler` as it came.
function onLink(bridge, handler) {
  const subscribe = bridge && bridge.window && bridge.window.onOpenLink;
  if (typeof subscribe !== "function") return;
  subscribe((event) => handler(event && event.payload ? event.payload.url : undefined)).catch(() => {});
}

// The suite server whose browser build a copied link names: the account site.
async function suiteSite(win) {
  const account = win.Account;
  return account && typeof account.site === "function" ? account.site() : "";
}

// Closing the window ends the page with it, and a request still running in the host ends with
// the program. So whoever closes the window (the caption's close button, the desktop's frame or
// keys, the window manager), the host asks the page first, and closes once what leaving sends
// has been sent, or after a bound of its own so a stuck page never keeps the window open.
function onCloseRequested(bridge, handler) {
  const subscribe = bridge && bridge.window && bridge.window.onCloseRequested;
  if (typeof subscribe !== "function") return () => {};
  let stop = null;
  let stopped = false;
  Promise.resolve(subscribe(() => handler()))
    .then((unsubscribe) => {
      if (stopped && typeof unsubscribe === "function") unsubscribe();
      else stop = unsubscribe;
    })
    .catch(() => {});
  return () => {
    stopped = true;
    if (typeof stop === "function") stop();
  };
}

export function createDesktopPlatform(win = globalThis) {
  const bridge = win.__DESKTOP__;
  const invoke = (name, args = {}) => Promise.resolve().then(() => bridge.core.invoke(name, args));
  const events = pageEvents(win);

  return {
    name: "desktop",
    isDesktop: true,
    desktop: { invoke },
    base: "",
    history: null,
    location: null,
    listen: () => () => {},
    storage: null,
    sessionStorage: passThroughSession(win),
    cookie: () => "",
    fetchImpl: null,
    ...events,
    onLeave: (handler) => {
      const stops = [events.onLeave(handler), onCloseRequested(bridge, handler)];
      return () => stops.forEach((stop) => stop());
    },
    cacheBackend: desktopCacheBackend(invoke),
    // A person who narrows the window wants the narrow layout, by the browser's own page-width
    // rule; docking (which also moves and sizes the window) stays a separate choice.
    matchNarrow: () => (typeof win.matchMedia === "function" ? win.matchMedia(NARROW_QUERY) : null),
    docking: createDocking(bridge),
    hasSignIn: () => hasSignIn(invoke),
    nameAccount: (parts) => nameAccount(win, parts),
    onLink: (handler) => onLink(bridge, handler),
    site: () => suiteSite(win),
    ...desktopNotices(bridge, invoke),
  };
}
