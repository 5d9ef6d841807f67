// Dragging a category to another place, a task to another category, and an image file onto the
// icon picker. The two drags never overlap: each listener acts only while its own is under way.

import { findItem, categoriesOf } from "../../data/store.js";

function elementOf(event, win) {
  return event.target instanceof win.Element ? event.target : null;
}

function offerText(event, text) {
  if (!event.dataTransfer) return;
  event.dataTransfer.effectAllowed = "move";
  try {
    event.dataTransfer.setData("text/plain", text);
  } catch {
    // An engine that refuses the data still lets the drag go on.
  }
}

function isAfter(target, event) {
  const box = target.getBoundingClientRect();
  if (target.getAttribute("data-axis") === "y") return event.clientY > box.top + box.height / 2;
  return event.clientX > box.left + box.width / 2;
}

export function installDrags(c) {
  const { root, win } = c;
  const drag = { category: null, item: null, target: null, after: false };

  const all = (selector) => [...root.querySelectorAll(selector)];
  const clearMarkers = () => {
    for (const element of all(".drop-before, .drop-after")) element.classList.remove("drop-before", "drop-after");
  };
  const clearTargets = () => {
    for (const element of all(".is-drop-target")) element.classList.remove("is-drop-target");
  };
  const sameCategory = (element, id) =>
    element.getAttribute("data-drag-category") === id || element.getAttribute("data-drop-category") === id;

  const finish = () => {
    drag.category = null;
    drag.item = null;
    drag.target = null;
    clearMarkers();
    clearTargets();
    for (const element of all(".is-dragging")) element.classList.remove("is-dragging");
  };

  // A redraw during the drag (a poll that adds a task, say) can take the dragged element out of
  // the document; its dragend then never reaches the root. Left set, the old drag would take
  // the next text or file dragged over a column for that task and move it. So every drag starts
  // clean, the element itself hears its dragend, and a drop ends the drag here.
  const follow = (source) => source.addEventListener("dragend", finish, { once: true });

  root.addEventListener("dragstart", (event) => {
    finish();
    const target = elementOf(event, win);
    if (!target) return;
    const chip = target.closest("[data-drag-category]");
    if (chip) {
      follow(chip);
      drag.category = chip.getAttribute("data-drag-category");
      offerText(event, drag.category);
      for (const element of all("[data-drag-category], [data-drop-category]")) {
        if (sameCategory(element, drag.category)) element.classList.add("is-dragging");
      }
      return;
    }
    const card = target.closest("[data-drag-item]");
    if (card) {
      follow(card);
      drag.item = card.getAttribute("data-drag-item");
      offerText(event, drag.item);
      card.classList.add("is-dragging");
    }
  });

  root.addEventListener("dragover", (event) => {
    const target = elementOf(event, win);
    if (drag.category !== null) {
      const over = target && target.closest("[data-drop-category]");
      clearMarkers();
      if (!over || over.getAttribute("data-drop-category") === drag.category) {
        drag.target = null;
        return;
      }
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = "move";
      drag.target = over.getAttribute("data-drop-category");
      drag.after = isAfter(over, event);
      over.classList.add(drag.after ? "drop-after" : "drop-before");
      return;
    }
    if (drag.item !== null) {
      const group = target && target.closest(".wcol[data-category], .lgroup[data-category]");
      const item = findItem(c.store.state, drag.item);
      const own = group && item && String(item.categoryId) === group.getAttribute("data-category");
      for (const element of all(".is-drop-target")) if (element !== group) element.classList.remove("is-drop-target");
      if (!group || own) {
        if (group) group.classList.remove("is-drop-target");
        return;
      }
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = "move";
      group.classList.add("is-drop-target");
      return;
    }
    const zone = target && target.closest("[data-drop]");
    if (zone && event.dataTransfer && [...(event.dataTransfer.types || [])].includes("Files")) {
      event.preventDefault();
      zone.classList.add("is-over");
    }
  });

  root.addEventListener("dragleave", (event) => {
    const target = elementOf(event, win);
    const zone = target && target.closest("[data-drop]");
    if (zone && !zone.contains(event.relatedTarget)) zone.classList.remove("is-over");
  });

  root.addEventListener("drop", (event) => {
    const target = elementOf(event, win);
    if (drag.category !== null) {
      event.preventDefault();
      const moved = drag.category;
      const over = drag.target;
      const after = drag.after;
      finish();
      if (over !== null) {
        c.pageActions.moveCategory(moved, { target: over, after }, (name) => `${name} moved.`)
          .catch((error) => c.sync.report(error));
      }
      return;
    }
    if (drag.item !== null) {
      event.preventDefault();
      const group = target && target.closest(".wcol[data-category], .lgroup[data-category]");
      const item = findItem(c.store.state, drag.item);
      finish();
      if (group && item) dropTask(c, item, group.getAttribute("data-category"));
      return;
    }
    const zone = target && target.closest("[data-drop]");
    if (zone) {
      event.preventDefault();
      zone.classList.remove("is-over");
      const file = event.dataTransfer && event.dataTransfer.files && event.dataTransfer.files[0];
      if (file) Promise.resolve(c.taskUi.uploadFile(file)).catch((error) => c.sync.report(error));
    }
  }, true);

  root.addEventListener("dragend", finish);
}

async function dropTask(c, item, categoryId) {
  const category = categoriesOf(c.store.state, item.boardId)
    .find((entry) => String(entry.categoryId) === String(categoryId));
  const targetId = category ? category.categoryId : categoryId;
  try {
    const moved = await c.actions.dropOnCategory(item, targetId);
    if (moved) {
      const name = category && category.name ? category.name : "the other category";
      if (c.undo) c.undo.moved(item, { boardId: item.boardId, categoryId: targetId }, `Moved to “${name}”`);
      else c.toast(`Moved to “${name}”`);
    }
  } catch (error) {
    const status = error && error.status;
    if (status >= 400 && status < 500 && status !== 401) c.toast(error.message);
    else c.sync.report(error);
  }
}
