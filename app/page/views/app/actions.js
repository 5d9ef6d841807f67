// The page controller's own actions, by the name each control carries in data-action. Every
// handler takes the control's data attributes ({ board, category, menu, ... }).

import { HOME, SETTINGS, boardRoute } from "../../data/router.js";
import { boardById, categoriesOf } from "../../data/store.js";
import { movedOrder, directionWord } from "./order.js";
import { exportBoard } from "./exporter.js";
import { attentionKey } from "./page-view.js";
import { createSignInActions } from "./sign-in.js";
import { NOTICES_REFUSED } from "../../data/notices.js";

export function categoryName(state, categoryId) {
  const category = (state.categories || []).find((entry) => entry && String(entry.categoryId) === String(categoryId));
  return category && category.name ? category.name : "Category";
}

// c: the controller (see views/app.js).
export function createPageActions(c) {
  const { store, router, settings, viewPrefs, platform } = c;
  const state = () => store.state;
  const route = () => state().route;

  function closeMenu() {
    if (state().ui.menu) store.set("ui", { menu: null });
  }

  // Moves a category by a step or next to a target; answers whether a new order was sent.
  async function moveCategory(categoryId, how, said) {
    const current = route();
    if (!current || current.level !== "board") return false;
    const ids = categoriesOf(state(), current.boardId).map((category) => category.categoryId);
    const next = movedOrder(ids, categoryId, how);
    if (!next) return false;
    const name = categoryName(state(), categoryId);
    // The server's own ids go back, whatever their type; the order works on their text.
    const byText = new Map(ids.map((id) => [String(id), id]));
    const accepted = await c.actions.reorderCategories(current.boardId, next.map((id) => byText.get(id) ?? id));
    if (accepted) c.toast(said(name));
    return accepted;
  }

  const vertical = () => c.mode() === "docked" || (route().layout || settings.get("workLayout")) === "list";

  async function stepCategory(categoryId, step) {
    return moveCategory(categoryId, { step },
      (name) => `${name} moved ${directionWord(step, vertical())}.`);
  }

  const handlers = {
    "go-home": () => router.push(HOME),
    "open-board": ({ board }) => {
      c.view.query = "";
      router.push(boardRoute(board));
    },
    "new-board": () => store.set("ui", { dialog: { kind: "new-board", error: "" }, menu: null }),
    "toggle-attention": () => {
      const key = attentionKey(state().route);
      if (!c.view.attentionOpen.delete(key)) c.view.attentionOpen.add(key);
      c.draw.page();
    },
    "close-dialog": () => store.set("ui", { dialog: null }),
    "toggle-menu": ({ menu }) => store.set("ui", { menu: state().ui.menu === menu ? null : menu }),
    "close-menu": () => closeMenu(),
    "focus-search": () => {
      const host = c.root.querySelector(".search-host");
      if (host) host.hidden = false;
      const box = c.doc.getElementById("search");
      if (box) box.focus();
    },
    "restore-board": async ({ board }) => {
      await c.actions.restoreBoard(board);
      c.toast("Board restored");
    },
    "pick-category": ({ category }) => {
      const current = route();
      if (current.level !== "board") return;
      router.replace(boardRoute(current.boardId, {
        tab: current.tab, layout: current.layout, taskId: current.taskId, category,
      }));
      const column = c.doc.getElementById(`col-${category}`);
      if (column && typeof column.scrollIntoView === "function") {
        column.scrollIntoView({ behavior: "smooth", inline: "start", block: "nearest" });
      }
    },
    "toggle-group": ({ category }) => {
      const key = String(category);
      if (c.view.collapsedGroups.has(key)) c.view.collapsedGroups.delete(key);
      else c.view.collapsedGroups.add(key);
      c.draw.page();
    },
    "toggle-accordion": ({ category }) => {
      const current = route();
      if (current.level !== "board") return;
      const key = String(current.boardId);
      const open = c.view.openedByBoard.get(key) || new Set();
      c.view.openedByBoard.set(key, open);
      const id = String(category);
      if (open.has(id)) open.delete(id);
      else open.add(id);
      c.draw.page();
    },
    "toggle-hide-closed": () => {
      const current = route();
      if (current.level !== "board") return;
      viewPrefs.setHideClosed(current.boardId, !viewPrefs.hideClosed(current.boardId));
      c.draw.header();
      c.draw.page();
    },
    "set-setting": async ({ key, value }) => {
      await settings.set(key, value);
      c.draw.page();
    },
    "toggle-setting": async ({ key }) => {
      await settings.set(key, !settings.get(key));
      c.draw.page();
    },
    // Turned on, the notices switch first asks whether notices may be shown (a browser asks the
    // person); refused, it stays off and says why.
    "toggle-notify": async () => {
      const on = !settings.get("notifyAttention");
      if (on && typeof platform.allowNotifications === "function" && !(await platform.allowNotifications())) {
        c.toast(NOTICES_REFUSED);
        c.draw.page();
        return;
      }
      await settings.set("notifyAttention", on);
      c.draw.page();
    },
    "toggle-auto-archive": () => c.serverSettings.setAutoArchive(!c.serverSettings.state().autoArchiveBoards),
    "export-csv": () => exportBoard(c),
    "toggle-keep-active": async ({ board }) => {
      closeMenu();
      const record = boardById(state(), board);
      const wasKept = Boolean(record && record.keepActive);
      await c.actions.setKeepActive(board, !wasKept);
      c.toast(wasKept ? "This board can be archived automatically" : "This board is kept active");
    },
    "select-person": ({ key }) => {
      c.view.team.selected = key;
      c.draw.page();
    },
    "toggle-person": ({ key }) => {
      const collapsed = c.view.team.collapsed;
      if (collapsed.has(key)) collapsed.delete(key);
      else collapsed.add(key);
      c.draw.page();
    },
    tab: ({ tab }) => {
      const current = route();
      if (current.level !== "board") return;
      router.replace(boardRoute(current.boardId, { tab, layout: current.layout, category: current.category }));
    },
    layout: async ({ layout }) => {
      await settings.set("workLayout", layout);
      const current = route();
      if (current.level === "board") {
        router.replace(boardRoute(current.boardId, {
          tab: current.tab, category: current.category, taskId: current.taskId, layout,
        }));
      }
      c.draw.all();
    },
    "open-settings": () => {
      closeMenu();
      router.push({ ...SETTINGS });
    },
    undock: () => platform.setMode("wide"),
    ...createSignInActions(c, closeMenu),
    "sign-out": async () => {
      closeMenu();
      // Edits not sent yet go with the sign-in, so the person is asked first.
      const unsent = Array.isArray(store.state.pending) ? store.state.pending.length : 0;
      if (unsent > 0) {
        store.set("ui", { dialog: { kind: "sign-out-unsent", count: unsent } });
        return;
      }
      await platform.signOut();
    },
    "sign-out-discard": async () => {
      store.set("ui", { dialog: null });
      await platform.signOut();
    },
    "dismiss-unsent": ({ item }) => {
      if (c.drafts && item !== undefined) c.drafts.clear(item);
    },
    "move-category": async ({ category, to }) => {
      closeMenu();
      const step = to === "earlier" ? -1 : 1;
      await stepCategory(category, step);
      c.afterPaint(() => {
        const button = c.root.querySelector(`[data-action="toggle-menu"][data-menu="cat:${cssText(category)}"]`);
        if (button) button.focus();
      });
    },
  };

  return { handlers, closeMenu, moveCategory, stepCategory, vertical };
}

function cssText(value) {
  return String(value).replace(/["\\]/g, "\\$&");
}
