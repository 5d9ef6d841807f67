// The task controller: opens and closes a task, keeps its edits as drafts, saves or discards
// them, loads its activity, and draws the inspector through the page controller's paint
// function. It keeps no markup of its own. The dialogs its actions open are composed in from
// task-dialogs.js.

import { byWorkState, formatDueDate, isInactive, percentIsSet } from "../core.js";
import { boardById, categoriesOf, itemsOf } from "../data/store.js";
import { boardRoute } from "../data/router.js";
import { formValues, isDirty, pendingChanges, saveDraft, QUEUED_MESSAGE } from "../data/editor.js";
import { capabilities } from "../model/server.js";
import { canManage } from "../model/rules.js";
import { NO_DUE_DATE, draftNote, renderInspector, renderInspectorPage, renderMissingTask } from "./inspector.js";
import { createTaskDialogs } from "./task-dialogs.js";
import { installDialogFocus } from "./parts/dialog-focus.js";
import { installMenuKeys } from "./parts/menu-keys.js";

export const TOAST = Object.freeze({
  nothing: "No changes to save",
  saved: "Saved",
  savedLinked: "Saved in Pellam and EvrinList",
  discarded: "Edits discarded",
  unlinked: "EvrinList link removed",
});

const same = (first, second) => first !== null && first !== undefined && String(first) === String(second);

function cssEscape(value) {
  const text = String(value);
  return globalThis.CSS && typeof globalThis.CSS.escape === "function"
    ? globalThis.CSS.escape(text)
    : text.replace(/["\\]/g, "\\$&");
}

/**
 * `paint(element, markup)` writes the markup when it differs from what the element shows and
 * answers whether it did; `forget(element)` makes the next paint of that element write even
 * unchanged markup (Discard needs it: typing never redraws, so the remembered markup still
 * holds the saved values while the fields show typed text).
 */
export function createTaskUi({
  document: doc,
  store,
  router,
  actions,
  drafts,
  sync = null,
  undo = null,
  iconSrc = (url) => url,
  base = "/pellam/",
  clock = () => Date.now(),
  host,
  paint,
  forget = () => {},
  clearSearch = () => {},
  afterPaint = (work) => setTimeout(work, 0),
  drawOverlay = () => {},
  redrawPage = () => {},
}) {
  // The status list, the More menu and the dialogs this controller opens answer the keyboard as
  // menu buttons and modal dialogs do; the listeners are the document's, so the header's menus
  // and the page's other dialogs share them. Installed once per document.
  installMenuKeys(doc);
  installDialogFocus(doc);

  const conflicts = new Map();
  const activity = new Map();
  let enteredByPush = false;
  let focusedItem = null;
  let lastTask = null;
  let openedFrom = null;

  const state = () => store.state;
  const route = () => state().route || {};
  const docked = () => (state().ui && state().ui.mode) === "docked";
  const caps = () => capabilities(state().boards, state().missing);

  function taskRoute() {
    const current = route();
    return current.level === "board" && Boolean(current.taskId);
  }

  function currentItem() {
    if (!taskRoute()) return null;
    const { boardId, taskId } = route();
    return itemsOf(state(), boardId).find((item) => item && same(item.itemId, taskId)) || null;
  }

  function toast(text) {
    if (actions && typeof actions.toast === "function") actions.toast(text);
    else store.set("toast", { text, at: clock() });
  }

  function redrawInspector() {
    if (docked()) redrawPage();
    else draw();
  }

  // The activity of one item, read again only when the item's revision or update time moves.
  function activityFor(item) {
    const key = `${item.entityRevision ?? ""}|${item.updatedAt ?? ""}`;
    const id = String(item.itemId);
    const known = activity.get(id);
    if (known && known.key === key) return known;
    if (!caps().activity) {
      const entry = { key, loading: false, events: [], error: false, missing: true };
      activity.set(id, entry);
      return entry;
    }
    const entry = { key, loading: true, events: known ? known.events : [], error: false, missing: false };
    activity.set(id, entry);
    const settle = (next) => {
      if (activity.get(id) !== entry) return;
      activity.set(id, { ...entry, loading: false, ...next });
      const open = currentItem();
      if (open && same(open.itemId, id)) redrawInspector();
    };
    Promise.resolve()
      .then(() => actions.itemActivity(item.itemId))
      .then(
        (events) => settle(events === null || events === undefined
          ? { missing: true }
          : { events: Array.isArray(events) ? events : [] }),
        () => settle({ error: true }),
      );
    return entry;
  }

  // A conflict met when a kept edit was sent: shown as a save's conflict is, until the person
  // touches the draft again, which makes it an ordinary draft.
  function sentConflict(item) {
    const pending = drafts.pendingOf ? drafts.pendingOf(item.itemId) : null;
    return pending && pending.state === "conflict" ? pending.conflict : null;
  }

  function settleSentConflict(itemId) {
    const pending = drafts.pendingOf ? drafts.pendingOf(itemId) : null;
    if (pending && pending.state !== "waiting") drafts.unqueue(itemId);
  }

  function inspectorModel(item) {
    const s = state();
    const board = boardById(s, item.boardId ?? route().boardId);
    const boardId = board ? board.boardId : route().boardId;
    const items = itemsOf(s, boardId);
    const category = categoriesOf(s, boardId).find((entry) => same(entry.categoryId, item.categoryId)) || null;
    const children = byWorkState(items.filter((other) => other && same(other.parentId, item.itemId)));
    return {
      item,
      board,
      items,
      category,
      children,
      values: formValues(item, drafts),
      dirty: isDirty(item, drafts),
      stale: drafts.state(item) === "stale",
      conflict: conflicts.get(String(item.itemId)) || sentConflict(item) || null,
      pending: drafts.pendingOf ? drafts.pendingOf(item.itemId) : null,
      readOnly: isInactive(board),
      canManage: canManage(item, s.account, board),
      activity: activityFor(item),
      caps: caps(),
      now: clock(),
    };
  }

  function context() {
    const current = route();
    return {
      base,
      iconSrc,
      menu: state().ui ? state().ui.menu : null,
      layoutParam: current.layout || null,
      category: current.category || null,
      mode: docked() ? "docked" : "wide",
      caps: caps(),
    };
  }

  function boardItemsLoaded() {
    const loaded = state().loadedBoards;
    const id = route().boardId;
    if (loaded instanceof Set) return loaded.has(id) || loaded.has(String(id));
    return Array.isArray(loaded) && loaded.map(String).includes(String(id));
  }

  // The task is a page of its own only in the docked mode; wide, it is the panel.
  function pageMarkup() {
    if (!taskRoute() || !docked()) return null;
    const item = currentItem();
    if (!item) return boardItemsLoaded() ? renderMissingTask(context()) : "";
    return renderInspectorPage(inspectorModel(item), context());
  }

  function captionBottom() {
    const caption = doc.querySelector(".caption");
    if (!caption) return 0;
    return Math.max(0, Math.round(caption.getBoundingClientRect().bottom));
  }

  function draw() {
    if (!host) return;
    if (docked() || !taskRoute()) {
      if (host.innerHTML !== "") paint(host, "");
      if (docked() && taskRoute()) redrawPage();
      return;
    }
    const item = currentItem();
    let markup = "";
    if (item) markup = renderInspector(inspectorModel(item), context());
    else if (boardItemsLoaded()) markup = renderMissingTask(context());
    host.style.setProperty("--insp-top", `${captionBottom()}px`);
    const changed = paint(host, markup);
    if (changed && item && !same(focusedItem, item.itemId)) {
      const panel = doc.getElementById("inspector");
      if (panel) panel.focus({ preventScroll: true });
      focusedItem = String(item.itemId);
    }
  }

  function focusBackOn(itemId) {
    const selector = `[data-action="open-task"][data-item="${cssEscape(itemId)}"]`;
    // The same task may be linked from the attention strip, a card and a subtask line: the
    // focus goes back to the kind of link it left from, not the first in the page.
    const from = openedFrom && openedFrom.item === String(itemId) ? openedFrom.kind : null;
    let target = (from && doc.querySelector(`${selector}.${cssEscape(from)}`)) || doc.querySelector(selector);
    if (!target) return;
    if (target.tagName !== "A" && target.tagName !== "BUTTON") {
      target = target.querySelector("a[href], button") || target;
    }
    if (typeof target.focus === "function") target.focus({ preventScroll: true });
  }

  function routeChanged() {
    if (!taskRoute()) {
      enteredByPush = false;
      if (focusedItem !== null) {
        lastTask = focusedItem;
        focusedItem = null;
        const back = lastTask;
        afterPaint(() => focusBackOn(back));
      }
      return;
    }
    if (docked() && focusedItem === null) focusedItem = String(route().taskId);
  }

  function openTask({ board, item }) {
    const active = doc.activeElement;
    const link = active && typeof active.closest === "function" ? active.closest('[data-action="open-task"]') : null;
    openedFrom = link && link.classList && link.classList.length
      ? { item: String(item), kind: link.classList[0] }
      : null;
    clearSearch();
    const current = route();
    const sameBoard = current.level === "board" && same(current.boardId, board);
    const target = boardRoute(board, {
      layout: current.level === "board" ? current.layout : null,
      category: sameBoard ? current.category : null,
      taskId: item,
    });
    if (taskRoute()) {
      router.replace(target);
    } else {
      enteredByPush = true;
      router.push(target);
    }
  }

  function closeTask() {
    if (!taskRoute()) return;
    if (state().ui && state().ui.menu) store.set("ui", { menu: null });
    const current = route();
    const target = boardRoute(current.boardId, { tab: current.tab, layout: current.layout, category: current.category });
    if (enteredByPush) {
      enteredByPush = false;
      router.back(target);
    } else {
      router.replace(target);
    }
  }

  function showDirty(item) {
    const line = doc.getElementById("insp-dirty");
    if (!line) return;
    const note = draftNote(isDirty(item, drafts), drafts.pendingOf ? drafts.pendingOf(item.itemId) : null);
    line.hidden = !note;
    // Written only when it changes, so typing touches nothing but the line's visibility.
    if (note && line.textContent !== note) line.textContent = note;
  }

  function clampPercent(raw) {
    const number = Number(raw);
    if (!Number.isFinite(number)) return null;
    return Math.min(100, Math.max(0, Math.round(number)));
  }

  function onField(event) {
    const item = currentItem();
    const target = event && event.target;
    if (!item || !target || !target.dataset) return;
    const field = target.dataset.field;
    switch (field) {
      case "percentNotSet": {
        const input = doc.getElementById("insp-percent");
        const box = input ? input.closest(".insp-suffix") : null;
        if (target.checked) {
          if (input) {
            input.disabled = true;
            input.value = "";
          }
          if (box) box.classList.add("is-off");
          drafts.keep(item, "percentComplete", "");
        } else {
          const own = percentIsSet(item.percentComplete) ? item.percentComplete : null;
          const rolled = percentIsSet(item.effectiveProgressPercent) ? item.effectiveProgressPercent : null;
          const value = clampPercent(own ?? rolled ?? 0) ?? 0;
          if (input) {
            input.disabled = false;
            input.value = String(value);
          }
          if (box) box.classList.remove("is-off");
          drafts.keep(item, "percentComplete", value);
          if (input) input.focus();
        }
        break;
      }
      case "percentComplete": {
        const raw = String(target.value ?? "").trim();
        if (raw === "") {
          drafts.keep(item, "percentComplete", "");
        } else if (event.type === "change") {
          const value = clampPercent(raw);
          if (value !== null) {
            target.value = String(value);
            drafts.keep(item, "percentComplete", value);
          }
        } else {
          const number = Number(raw);
          if (Number.isFinite(number)) drafts.keep(item, "percentComplete", number);
        }
        break;
      }
      case "priority":
        drafts.keep(item, "priority", Number(target.value));
        break;
      case "flagged":
        drafts.keep(item, "flagged", Boolean(target.checked));
        break;
      case "dueAt": {
        const value = String(target.value ?? "");
        drafts.keep(item, "dueAt", value);
        const field = target.closest(".due-field");
        const label = field ? field.querySelector("[data-due-text]") : null;
        const text = value ? formatDueDate(value) : "";
        if (label) label.textContent = text || NO_DUE_DATE;
        if (field) field.classList.toggle("is-empty", !text);
        break;
      }
      case "titleMarkdown":
      case "descriptionMarkdown":
      case "statusReason":
        drafts.keep(item, field, String(target.value ?? ""));
        break;
      default:
        return;
    }
    conflicts.delete(String(item.itemId));
    settleSentConflict(item.itemId);
    showDirty(item);
  }

  function pickStatus({ status }) {
    const item = currentItem();
    if (!item || !status) return;
    drafts.keep(item, "status", status);
    conflicts.delete(String(item.itemId));
    settleSentConflict(item.itemId);
    store.set("ui", { menu: null });
    afterPaint(() => {
      const button = doc.getElementById("insp-status");
      if (button) button.focus();
    });
  }

  async function save() {
    const item = currentItem();
    if (!item) return;
    // What this save sends, so that a status change can be taken back (Undo).
    const changes = pendingChanges(item, drafts);
    const result = await saveDraft({
      item, drafts, actions, current: () => currentItem(), queue: drafts.queue ? (kept) => drafts.queue(kept) : null,
    });
    const id = String(item.itemId);
    switch (result.state) {
      case "invalid":
        toast(result.message);
        afterPaint(() => {
          const title = doc.getElementById("insp-title");
          if (title) title.focus();
        });
        break;
      case "none":
        toast(TOAST.nothing);
        break;
      case "queued":
        toast(QUEUED_MESSAGE);
        redrawInspector();
        break;
      case "conflict":
        conflicts.set(id, { fields: result.fields, now: result.now, theirNotes: result.theirNotes ?? null });
        redrawInspector();
        break;
      default:
        conflicts.delete(id);
        settleSentConflict(id);
        if (drafts.pendingOf && drafts.pendingOf(id)) drafts.unqueue(id);
        if (undo) undo.saved(item, result.item, changes, result.linkedSaved ? TOAST.savedLinked : TOAST.saved);
        else toast(result.linkedSaved ? TOAST.savedLinked : TOAST.saved);
        redrawInspector();
        break;
    }
  }

  function discardTask() {
    const item = currentItem();
    if (!item) return;
    drafts.clear(item.itemId);
    conflicts.delete(String(item.itemId));
    const region = docked() ? doc.getElementById("page") : host;
    if (region) forget(region);
    redrawInspector();
    toast(TOAST.discarded);
  }

  async function unlinkEvrin() {
    const item = currentItem();
    if (!item) return;
    await actions.unlinkEvrinList(item);
    toast(TOAST.unlinked);
  }

  function showPicker() {
    const input = doc.getElementById("insp-due");
    if (!input || input.disabled) return;
    try {
      if (typeof input.showPicker === "function") input.showPicker();
      else input.focus();
    } catch {
      // A refused picker (no user activation, or none on this platform) leaves typing.
    }
  }

  const dialogs = createTaskDialogs({
    store, router, actions, drafts, sync, undo, currentItem, toast, drawOverlay,
  });

  return {
    handlers: {
      "open-task": openTask,
      "close-task": closeTask,
      "pick-status": pickStatus,
      "discard-task": discardTask,
      "unlink-evrin": unlinkEvrin,
      ...dialogs.handlers,
    },
    draw,
    pageMarkup,
    routeChanged,
    onField,
    save,
    taskRoute,
    currentItem,
    closeTask,
    showPicker,
    onDialogField: dialogs.onDialogField,
    submitDialog: dialogs.submitDialog,
    uploadFile: dialogs.uploadFile,
  };
}
