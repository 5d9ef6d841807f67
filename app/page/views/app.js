// The page controller: the one writer of the document. It builds the skeleton, draws the header,
// the route's page, the inspector, the overlays, the toast and the chart tooltip, each region
// only when its markup changed, and turns every click, key, drag, input, change and form inside
// the page into an action.

import { formatRoute } from "../data/router.js";
import { itemsOf } from "../data/store.js";
import { capabilities } from "../model/server.js";
import { hiddenByFilter } from "../model/work.js";
import { renderHeader, renderLive, liveState, setHeaderHtml } from "./frame.js";
import { lineIcon } from "./parts/icon.js";
import { searchResults, renderSearchResults } from "./search.js";
import { renderDialog } from "./dialogs.js";
import { createTaskUi } from "./tasks.js";
import { setRegion, forgetMarkup, keptScrolls, putScrolls, withFocusKept, heldBack } from "./app/regions.js";
import { pageMarkup, headerModel, pageKey, waitingOf } from "./app/page-view.js";
import { draftText } from "../data/outbox.js";
import { createPageActions } from "./app/actions.js";
import { signInStart } from "./app/sign-in.js";
import { installEvents } from "./app/events.js";
import { installKeys } from "./app/keys.js";
import { installDrags } from "./app/drags.js";
import { installTooltip } from "./app/tooltip.js";
import { installToast } from "./app/toast.js";
import { DEFAULT_WEEKS } from "../model/report.js";

export { liveState, lineIcon, formatRoute };

export const TOAST_MS = 3200;
export const TICK_MS = 60000;
// On the root while a modal dialog is open (base.css hides the scroll bars under it).
export const MODAL_CLASS = "modal-open";

const SKELETON = `<div id="app" class="app" data-mode="wide">`
  + `<div id="hdr"></div>`
  + `<main id="page" class="page" tabindex="-1"></main>`
  + `<div id="inspector-host"></div>`
  + `<div id="overlay"></div>`
  + `<div id="toast" class="toast" role="status" aria-live="polite"></div>`
  + `<div id="chart-tip" class="chart-tip" hidden></div>`
  + `</div>`;

// What an image element loads for an icon's address: on the desktop the icon cache's data
// address (empty while it loads), since the page cannot send its sign-in from an image; in a
// browser the address itself.
export function iconSource(platform, icons) {
  if (platform && platform.isDesktop) return (url) => (icons ? icons.dataUrl(url) : "");
  return (url) => url;
}

// A draw of the page region that wrote something, in steps (begun, markup built, document
// written, scroll positions put back, which lays the page out), each mark replacing the last of
// its name so that they never pile up; the benchmarks read them to tell the markup's cost from
// the engine's.
const drawClock = (win) => (win.performance && typeof win.performance.now === "function" ? win.performance.now() : 0);

function drawMarks(win, steps) {
  const timeline = win.performance;
  if (!timeline || typeof timeline.mark !== "function") return;
  try {
    for (const [name, startTime] of [...steps, ["pellam-page-placed", timeline.now()]]) {
      if (typeof timeline.clearMarks === "function") timeline.clearMarks(name);
      timeline.mark(name, { startTime });
    }
  } catch {
    // A page without the performance timeline draws the same.
  }
}

function createViewState() {
  return {
    query: "",
    archiveOpen: false,
    // Pages whose attention list is expanded: Home's and each board's are separate choices.
    attentionOpen: new Set(),
    collapsedGroups: new Set(),
    openedByBoard: new Map(),
    team: { selected: null, collapsed: new Set(), query: "" },
    report: { weeks: DEFAULT_WEEKS },
    exporting: { boardId: null, busy: false, message: "", error: false },
    signIn: signInStart(),
  };
}

// The element that scrolls the page: the page region when the style sheets make it scroll,
// else the document.
function pageScroller(win, page) {
  const doc = win.document;
  const own = () => {
    try {
      const style = win.getComputedStyle(page);
      return /(auto|scroll)/.test(style.overflowY) && page.scrollHeight > page.clientHeight;
    } catch {
      return false;
    }
  };
  return {
    get: () => (own() ? { x: page.scrollLeft, y: page.scrollTop } : { x: win.scrollX || 0, y: win.scrollY || 0 }),
    set: (y) => {
      if (own()) page.scrollTop = y;
      else if (doc.scrollingElement) doc.scrollingElement.scrollTop = y;
      else win.scrollTo(0, y);
    },
  };
}

export function mountApp({
  root, store, router, settings, viewPrefs, sync, actions, drafts, people, reports, serverSettings,
  platform, icons = null, undo = null, win = globalThis,
}) {
  const doc = win.document;
  root.innerHTML = SKELETON;
  const region = (id) => doc.getElementById(id);
  const regions = {
    app: region("app"), hdr: region("hdr"), page: region("page"), inspector: region("inspector-host"),
    overlay: region("overlay"), toast: region("toast"), tip: region("chart-tip"),
  };
  const scroller = pageScroller(win, regions.page);
  const base = platform.base ?? "";
  const iconSrc = iconSource(platform, icons);

  const c = {
    root, doc, win, store, router, settings, viewPrefs, sync, actions, drafts, people, reports,
    serverSettings, platform, regions, undo, view: createViewState(),
    mode: () => store.state.ui.mode || "wide",
    toast: (text) => store.set("toast", { text, at: Date.now() }),
    afterPaint: (work) => win.setTimeout(work, 0),
    draw: {},
    handlers: {},
  };

  // The drawing context shared by the page's renderers.
  const context = () => {
    const state = store.state;
    return {
      state,
      route: state.route,
      view: c.view,
      settings,
      viewPrefs,
      people,
      reports,
      serverSettings,
      platform,
      caps: capabilities(state.boards, state.missing),
      base,
      now: Date.now(),
      iconSrc,
      mode: c.mode(),
      taskPage: () => c.taskUi.pageMarkup(),
      unsentText: (itemId) => {
        const draft = drafts && drafts.get(itemId);
        return draft ? draftText(draft.fields) : "";
      },
    };
  };

  // --- Regions -----------------------------------------------------------------------------

  let drawnKey = null;
  let restoredKey = null;
  let dataDrawn = false;

  // The start-up measure: the first page written with boards in it, from the kept copy or the
  // first read, whichever comes first.
  function markFirstDataDraw() {
    if (dataDrawn || !store.state.boards.length) return;
    dataDrawn = true;
    try {
      win.performance?.mark?.("pellam-first-data-draw");
    } catch {
      // A page without the performance timeline draws the same.
    }
  }

  function drawPage() {
    const began = drawClock(win);
    const ctx = context();
    const key = pageKey(ctx.route, ctx.mode);
    const before = scroller.get();
    let inner = null;
    if (key === drawnKey) inner = keptScrolls(regions.page);
    else {
      drawnKey = key;
      forgetMarkup(regions.page);
    }
    const markup = pageMarkup(ctx);
    const built = drawClock(win);
    // Keyed: a change to one task rewrites that task's card or row, not the whole page.
    const changed = setRegion(regions.page, markup, { keepScroll: false, keyed: true });
    if (!changed) return false;
    const written = drawClock(win);
    markFirstDataDraw();
    if (ctx.route.level === "settings") {
      const about = doc.getElementById("about-body");
      if (about && win.EvrinAbout && typeof win.EvrinAbout.fill === "function") {
        try {
          win.EvrinAbout.fill(about);
        } catch {
          // The About card stays as drawn.
        }
      }
    }
    if (restoredKey === key) scroller.set(before.y);
    else {
      scroller.set(store.scrollFor(key).y);
      restoredKey = key;
    }
    putScrolls(regions.page, (name) => (inner && inner.get(name))
      || (store.state.scroll.has(`${key}#${name}`) ? store.scrollFor(`${key}#${name}`) : null));
    drawMarks(win, [["pellam-page-draw", began], ["pellam-page-markup", built], ["pellam-page-written", written]]);
    return true;
  }

  function drawHeader() {
    const html = renderHeader(headerModel(context()));
    return withFocusKept(regions.hdr, () => setHeaderHtml(regions.hdr, html));
  }

  function drawLive() {
    const live = regions.hdr.querySelector("#live");
    if (!live) return;
    const html = renderLive(store.state.connection, store.state.needsSignIn, waitingOf(store.state));
    if (live.outerHTML !== html) live.outerHTML = html;
  }

  function drawInspector() {
    c.taskUi.draw();
  }

  // The root's mark for the style rule that hides the scroll bars under an open dialog.
  function markModal() {
    const open = Boolean(regions.overlay.querySelector("dialog[open]"));
    if (doc.documentElement.classList.contains(MODAL_CLASS) !== open) doc.documentElement.classList.toggle(MODAL_CLASS, open);
  }

  let openDialog = null;
  function drawOverlay() {
    const state = store.state;
    const ctx = context();
    let html = "";
    if (state.ui.dialog) html += renderDialog(state.ui.dialog, { iconSrc, caps: ctx.caps }) || "";
    const box = doc.getElementById("search");
    if (c.view.query.trim() && box) {
      // The pop-up lines up with the drawn box (icon and padding included), not the bare input.
      const rect = (box.closest(".search") || box).getBoundingClientRect();
      html += renderSearchResults(searchResults(state, c.view.query), { query: c.view.query, iconSrc, rect });
    }
    if (state.ui.menu) html += `<div class="menu-scrim" data-action="close-menu"></div>`;
    // Keyed, so a search key rewrites only the result rows that changed (views/search.js).
    if (!setRegion(regions.overlay, html, { keyed: true })) return false;
    const dialog = regions.overlay.querySelector("dialog");
    if (dialog && !dialog.open && typeof dialog.showModal === "function") {
      dialog.addEventListener("close", () => {
        markModal();
        if (openDialog === dialog && store.state.ui.dialog) store.set("ui", { dialog: null });
      });
      openDialog = dialog;
      try {
        dialog.showModal();
      } catch {
        dialog.setAttribute("open", "");
      }
    }
    markModal();
    return true;
  }

  function drawAll() {
    regions.app.setAttribute("data-mode", c.mode());
    drawHeader();
    drawPage();
    drawInspector();
    drawOverlay();
  }

  c.draw = { all: drawAll, header: drawHeader, page: drawPage, inspector: drawInspector, overlay: drawOverlay, live: drawLive };

  // The task controller paints through the same change-only writer.
  c.taskUi = createTaskUi({
    document: doc,
    store,
    router,
    actions,
    drafts,
    sync,
    undo,
    iconSrc,
    base,
    clock: () => Date.now(),
    host: regions.inspector,
    paint: (element, html) => setRegion(element, html),
    forget: forgetMarkup,
    clearSearch: () => {
      c.view.query = "";
      const box = doc.getElementById("search");
      if (box) box.value = "";
    },
    afterPaint: c.afterPaint,
    drawOverlay,
    redrawPage: drawPage,
  });

  const pageActions = createPageActions(c);
  c.pageActions = pageActions;
  c.handlers = { ...pageActions.handlers, ...(c.taskUi.handlers || {}) };
  if (undo) c.handlers.undo = () => undo.undo();

  // --- The toast ---------------------------------------------------------------------------

  const { show: showToast } = installToast({
    element: regions.toast, store, undo, win, page: regions.page, plainMs: TOAST_MS,
  });

  // --- Revealing an opened task ------------------------------------------------------------

  function revealOpenedTask() {
    const route = store.state.route;
    if (!route || route.level !== "board" || !route.taskId) return;
    if (!viewPrefs.hideClosed(route.boardId)) return;
    if (!hiddenByFilter(itemsOf(store.state, route.boardId), route.taskId)) return;
    viewPrefs.setHideClosed(route.boardId, false);
    c.toast("Hide completed is off so that task shows.");
  }

  // --- Store and router --------------------------------------------------------------------

  function saveScrollsOf(route) {
    const key = pageKey(route, c.mode());
    store.saveScroll(key, scroller.get());
    for (const [name, position] of keptScrolls(regions.page)) store.saveScroll(`${key}#${name}`, position);
  }

  store.subscribe("data", () => {
    revealOpenedTask();
    drawHeader();
    drawPage();
    drawInspector();
    drawOverlay();
  });
  store.subscribe("route", () => {
    revealOpenedTask();
    drawAll();
    c.taskUi.routeChanged();
  });
  store.subscribe("ui", () => drawAll());
  store.subscribe("connection", () => drawLive());
  store.subscribe("toast", () => showToast());

  router.subscribe((route) => {
    saveScrollsOf(store.state.route);
    store.state.ui = { ...store.state.ui, menu: null };
    store.set("route", route);
  });

  // Inner scroll positions are saved as they move, so Back finds them.
  root.addEventListener("scroll", (event) => {
    const target = event.target;
    if (!target || !target.getAttribute) return;
    const name = target.getAttribute("data-keep-scroll");
    if (name === null) return;
    store.saveScroll(`${pageKey(store.state.route, c.mode())}#${name}`, { x: target.scrollLeft, y: target.scrollTop });
  }, true);

  installEvents(c);
  installKeys(c);
  installDrags(c);
  // A card that changed while it was being dragged was left as it was; it is written once the
  // drag is over, whether or not it was dropped.
  root.addEventListener("dragend", () => {
    if (heldBack(regions.page)) c.afterPaint(() => drawPage());
  });
  installTooltip(c);

  // Relative update times move on by themselves; a region whose text did not change stays.
  function tick() {
    drawHeader();
    if (store.state.route && store.state.route.level === "home") drawPage();
  }

  drawAll();
  win.setInterval(tick, TICK_MS);

  return {
    drawAll,
    handlers: c.handlers,
    tick,
    setQuery: (value) => {
      c.view.query = String(value ?? "");
      drawOverlay();
    },
  };
}
