// The page's entry module: wires the settings, store, router, transport, sync, kept copy,
// actions and the page controller together in a fixed order, and decides what is drawn
// before the network answers.

import { createSettings, themeAttribute } from "./data/settings.js";
import { createViewPrefs } from "./data/view-prefs.js";
import { createStore, boardById, SIGNED_OUT_TEXT } from "./data/store.js";
import { createRouter, boardRoute } from "./data/router.js";
import { createTransport, archivedGuard } from "./data/transport.js";
import { createSync } from "./data/sync.js";
import { createNotices } from "./data/notices.js";
import { createDataCache } from "./data/cache.js";
import { reconcileAccount, withAccountDrafts } from "./data/account.js";
import { createFeatures } from "./data/features.js";
import { createItemActions } from "./data/items.js";
import { createDrafts } from "./data/drafts.js";
import { createOutbox } from "./data/outbox.js";
import { createUndo } from "./data/undo.js";
import { createIconActions, createIconCache } from "./data/icons.js";
import { createPeopleLoader } from "./data/people.js";
import { createReportLoader } from "./data/reports.js";
import { createServerSettings } from "./data/server-settings.js";
import { accountIdOf } from "./data/api.js";
import { createDesktopPlatform } from "./platform/desktop.js";
import { createBrowserPlatform, readSession, signOutForm } from "./platform/browser.js";
import { mountApp } from "./views/app.js";
import { installShell } from "./views/app/shell.js";
import { parseAppLink, browserAddress, LINK_REFUSED } from "./model/links.js";

export const SESSION_WAIT_MS = 3000;
export const SIGN_IN_ADDRESS = "/login/?next=%2Fpellam%2F";

export function applyTheme(doc, theme) {
  const root = doc && doc.documentElement;
  if (!root) return;
  const value = themeAttribute(theme);
  if (value) root.setAttribute("data-theme", value);
  else root.removeAttribute("data-theme");
}

function localStorageOf(win) {
  try {
    return win.localStorage || null;
  } catch {
    return null;
  }
}

function dockedQuery(win) {
  try {
    return new URLSearchParams(win.location.search).get("docked") === "1";
  } catch {
    return false;
  }
}

function pathIsBase(win) {
  try {
    return String(win.location.pathname).replace(/\/+$/, "") === "/pellam";
  } catch {
    return false;
  }
}

// The session answer's account record plus what the answer says beside it.
function sessionAccount(answer, extra = {}) {
  const account = answer && typeof answer.account === "object" && answer.account ? answer.account : {};
  return { ...account, ...extra };
}

function idText(account) {
  const id = accountIdOf(account);
  return id === null ? "" : String(id);
}

function sessionIdOf(answer) {
  return answer && answer.account ? idText(answer.account) : "";
}

export async function boot(win = window, overrides = {}) {
  const doc = win.document;
  const has = (key) => Object.prototype.hasOwnProperty.call(overrides, key);

  // 1. Platform.
  const platform = overrides.platform
    || (win.__DESKTOP__ && win.__DESKTOP__.core ? createDesktopPlatform(win) : createBrowserPlatform(win));
  const desktop = Boolean(platform.isDesktop);
  if (doc && doc.body) doc.body.classList.toggle("desktop-app", desktop);

  // 2. Settings and the theme.
  const settings = createSettings({
    desktop: platform.desktop,
    storage: platform.storage,
    defaults: platform.settingDefaults,
  });
  await settings.load();
  applyTheme(doc, settings.get("theme"));
  settings.onChange((key, value) => {
    if (key === "theme") applyTheme(doc, value);
  });

  // 3. View preferences.
  const viewPrefs = createViewPrefs({ storage: localStorageOf(win), legacyHide: !settings.get("showCompleted") });

  // 4. Store and router.
  const store = createStore();
  const router = createRouter({
    base: platform.base,
    history: platform.history,
    location: platform.location,
    listen: platform.listen,
  });
  store.state.route = router.current();

  // 5. Transport.
  const routeBoard = () => {
    const route = store.state.route;
    return route && route.level === "board" ? boardById(store.state, route.boardId) : null;
  };
  const transport = overrides.transport || createTransport({
    desktop: platform.desktop,
    fetchImpl: platform.fetchImpl,
    cookie: platform.cookie,
    guard: archivedGuard(routeBoard),
    knownOffline: () => Boolean(store.state.offline),
  });

  // 6. Features, the kept copy, and the drafts that are dropped with it.
  const features = createFeatures(store);
  const drafts = createDrafts(platform.sessionStorage);
  const cache = withAccountDrafts(
    createDataCache({ backend: has("cacheBackend") ? overrides.cacheBackend : platform.cacheBackend }),
    drafts,
  );

  const session = { current: null };
  const webSession = !desktop && (!overrides.transport || Boolean(overrides.readSession));

  // 7. Sync; verifyAccount is defined below and reached through this holder.
  let verify = async () => true;
  const notices = createNotices({ platform, settings, store, router });
  const sync = createSync({
    transport,
    store,
    settings,
    isHidden: notices.hiddenFor(platform.isHidden),
    onRead: notices.observe,
    cache,
    accountId: () => idText(store.state.account),
    verifyAccount: () => verify(),
  });

  // 8. Actions and, on the desktop, the icon cache.
  const actions = {
    ...createItemActions({ transport, store, sync, features }),
    ...createIconActions({ transport, features }),
  };
  const icons = desktop ? createIconCache({ transport, onLoad: () => store.emit("data") }) : null;
  // Made before anything else follows the store's data, so a task whose delete is held back
  // is gone from every read before the page draws it.
  const undo = createUndo({ store, transport, sync, actions });
  if (typeof platform.onLeave === "function") platform.onLeave(() => undo.flush());

  // Edits kept while the server could not be reached travel with the kept copy, and come back
  // only where the copy is shown to its own account.
  const outbox = createOutbox({ store, drafts, actions, cache, report: (error) => sync.report(error) });
  const restoreKept = (entry) => {
    sync.restore(entry);
    outbox.adopt(entry.pending);
  };

  // 9. Window mode.
  const narrow = typeof platform.matchNarrow === "function" ? platform.matchNarrow() : null;
  if (narrow) {
    store.state.ui = { ...store.state.ui, mode: narrow.matches ? "docked" : "wide" };
    const follow = (event) => store.set("ui", { mode: event.matches ? "docked" : "wide" });
    if (typeof narrow.addEventListener === "function") narrow.addEventListener("change", follow);
    else if (typeof narrow.addListener === "function") narrow.addListener(follow);
  }
  platform.setMode = async (mode) => {
    if (platform.docking) {
      if (mode === "docked") await platform.docking.enter();
      else await platform.docking.leave();
    }
    store.set("ui", { mode: mode === "docked" ? "docked" : "wide" });
  };
  if (desktop && dockedQuery(win)) await platform.setMode("docked");

  // 10. Account checks, sign-in and sign-out.
  verify = async () => {
    // The host binds the kept copy to the token, so a read may always be kept there; the copy
    // is named after its account once the account site answers (identify, below).
    if (desktop) return true;
    const answer = await readSession(transport, SESSION_WAIT_MS);
    if (!answer) return false;
    if (answer.signedIn === false) {
      store.state.needsSignIn = true;
      sync.signedOut();
      return false;
    }
    session.current = answer;
    const id = sessionIdOf(answer);
    if (!id) return false;
    const record = sessionAccount(answer, {
      signedIn: true,
      signInUrl: answer.signInUrl,
      accountUrl: answer.accountUrl,
    });
    const known = idText(store.state.account);
    if (known && known !== id) {
      store.state.account = record;
      await cache.forget();
      sync.reset();
      sync.load();
      return false;
    }
    if (!known) store.state.account = { ...(store.state.account || {}), ...record };
    return true;
  };

  let identifying = false;
  async function identify() {
    if (identifying || idText(store.state.account) || store.state.needsSignIn) return;
    identifying = true;
    try {
      const answer = await readSession(transport);
      if (!answer) return;
      session.current = answer;
      const id = sessionIdOf(answer);
      if (answer.signedIn === false || !id) return;
      store.state.account = { ...(store.state.account || {}), ...sessionAccount(answer, { signedIn: true }) };
      const dropped = await reconcileAccount({ cache, sync }, id);
      if (!dropped) await sync.keep();
    } finally {
      identifying = false;
    }
  }

  // options reach the sign-in helper: the card hears its steps and can give the attempt up.
  platform.signIn = async (options) => {
    if (!desktop) {
      const account = store.state.account;
      const address = (account && account.signInUrl) || SIGN_IN_ADDRESS;
      if (win.location && typeof win.location.assign === "function") win.location.assign(address);
      else win.location.href = address;
      return;
    }
    const Account = win.Account;
    const result = await Account.signIn("pellam", "Pellam", options);
    const answer = await readSession(transport);
    store.state.account = sessionAccount(answer, {
      name: (typeof Account.displayName === "function" && Account.displayName(result)) || "Signed in",
      signedIn: true,
    });
    store.state.needsSignIn = false;
    cache.allow();
    notices.restart();
    sync.start();
    const id = sessionIdOf(answer);
    const dropped = await reconcileAccount({ cache, sync }, id);
    if (!dropped && cache.has() && !id) {
      await cache.forget();
      sync.reset();
    }
    await sync.load();
    sync.arm();
  };

  platform.signOut = async () => {
    sync.stop();
    await cache.clear();
    if (!desktop) {
      (overrides.signOutForm || signOutForm)(win, session.current);
      return;
    }
    if (win.Account && typeof win.Account.signOut === "function") await win.Account.signOut();
    sync.reset();
    store.set("data", {
      needsSignIn: true,
      account: null,
      boards: [],
      categories: [],
      itemsByBoard: new Map(),
      loadedBoards: new Set(),
    });
    store.set("connection", { kind: "error", text: SIGNED_OUT_TEXT });
  };

  store.subscribe("data", (state) => {
    if (state.ready && !state.offline && !state.fromCache) identify().catch(() => {});
  });

  // 11. The side loaders (the drafts were made with the kept copy).
  const redrawData = () => store.emit("data");
  const people = createPeopleLoader({ transport, features, onChange: redrawData });
  const reports = createReportLoader({ transport, features, onChange: redrawData });
  const serverSettings = createServerSettings({ transport, features, onChange: redrawData });
  settings.onChange((key) => {
    if (key === "autoRefresh" || key === "refreshSeconds") sync.arm();
  });

  // The host reads the kept copy and the device token on threads of its own, so both are asked
  // for now and the page is built meanwhile; nothing is decided from them before step 14.
  const signInKnown = typeof platform.hasSignIn === "function" ? platform.hasSignIn() : null;
  const keptLoad = cache.load();
  keptLoad.catch(() => {});
  // Awaited at step 14; a refusal meanwhile is not an unheard one.
  if (signInKnown && typeof signInKnown.catch === "function") signInKnown.catch(() => {});

  // 12. The page controller draws the waiting card at once.
  const app = mountApp({
    root: doc.getElementById("root"),
    store,
    router,
    settings,
    viewPrefs,
    sync,
    actions,
    drafts,
    people,
    reports,
    serverSettings,
    platform,
    icons,
    undo,
    win,
  });

  // 13. The desktop window's title bar and context menu; the page works without them.
  const say = (text) => store.set("toast", { text, at: Date.now() });
  if (desktop) {
    const site = () => (typeof platform.site === "function" ? platform.site() : "");
    installShell(win, { say, linkFor: async (route) => browserAddress(route, await site()) });
  }

  // 14. Whether a device token is stored.
  if (signInKnown) store.state.needsSignIn = !(await signInKnown);

  // 15, 16. The kept copy, shown at once where the sign-in is local.
  const kept = await keptLoad;
  // Beside the first-data-draw mark, so a start can be timed in its parts.
  try {
    win.performance?.mark?.("pellam-copy-in");
  } catch {
    // A page without the performance timeline starts the same.
  }
  const keptReady = kept && kept.status === "ready";
  // A restored copy has drawn the whole page through its data event; drawing it all again
  // would only build every board's markup a second time before the first frame could show.
  // Edits it brought back are drawn once more, as they join after that event.
  const restoring = !webSession && keptReady && !store.state.needsSignIn;
  if (restoring) restoreKept(kept.entry);
  if (!restoring || (Array.isArray(kept.entry.pending) && kept.entry.pending.length > 0)) app.drawAll();

  // 17. The network; on the desktop the account is named when the account site answers,
  // and nothing waits for it.
  if (typeof platform.nameAccount === "function") {
    platform.nameAccount({ store, transport, cache, sync });
  } else if (webSession) {
    const answer = await readSession(transport, SESSION_WAIT_MS);
    session.current = answer;
    if (answer) {
      store.state.account = sessionAccount(answer, {
        signedIn: answer.signedIn,
        signInUrl: answer.signInUrl,
        accountUrl: answer.accountUrl,
      });
      if (answer.signedIn !== true) {
        store.state.needsSignIn = true;
        sync.signedOut();
      } else {
        store.state.needsSignIn = false;
        if (keptReady) {
          const keptId = kept.entry.accountId;
          if (keptId && keptId === sessionIdOf(answer)) restoreKept(kept.entry);
          else await cache.forget();
        }
      }
      app.drawAll();
    } else if (keptReady) {
      if (kept.entry.accountId && cache.fresh(kept.entry)) {
        restoreKept(kept.entry);
        app.drawAll();
      } else if (!cache.fresh(kept.entry)) {
        await cache.forget();
      }
    }
  }

  // 18, 19. The first read and the poll.
  if (!store.state.needsSignIn) await sync.load();
  sync.arm();
  if (typeof platform.onVisible === "function") {
    platform.onVisible(() => {
      if (settings.get("autoRefresh")) sync.poll({ throttle: true });
    });
  }
  if (typeof platform.onOnline === "function") platform.onOnline(() => sync.retryNow());

  // 20. The offline worker of the browser build.
  if (!desktop && !overrides.transport && !overrides.noWorker && typeof platform.registerWorker === "function") {
    Promise.resolve().then(() => platform.registerWorker()).catch(() => {});
  }

  // 21. The start view; a shared link to a board or to Settings is never redirected.
  const lastBoard = settings.get("lastBoard");
  const route = router.current();
  if (route.level === "home" && settings.get("startView") === "last" && lastBoard
    && boardById(store.state, lastBoard) && (desktop || pathIsBase(win))) {
    router.replace(boardRoute(lastBoard));
  }

  // 22. Every board opened becomes the last board.
  store.subscribe("route", (state) => {
    const current = state.route;
    if (current && current.level === "board" && current.boardId != null) {
      settings.set("lastBoard", String(current.boardId)).catch(() => {});
    }
  });

  // 23. Links opened elsewhere, now that the page can show what they name; the bridge held
  // those that came while it started.
  if (typeof platform.onLink === "function") {
    platform.onLink((text) => {
      const linked = parseAppLink(text);
      if (linked) router.push(linked);
      else say(LINK_REFUSED);
    });
  }

  return { store, router, settings, sync, actions, transport, platform, app, outbox };
}

if (typeof window !== "undefined" && typeof document !== "undefined" && !window.__pellamNoBoot) {
  boot(window).catch((error) => {
    console.error("EvrinPellam could not start:", error);
  });
}
