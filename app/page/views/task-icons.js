// Choosing a task's icon: the Task icon dialog (applied at once) and the add dialog's inline
// picker (kept until the task is added), uploads, recent images and their removal.

import { findItem } from "../data/store.js";
import { deleteMessage, uploadMessage } from "../data/icons.js";

export const ICON_CONFLICT = "The icon changed elsewhere. It has been reloaded; choose again.";

const same = (first, second) => first !== null && first !== undefined && String(first) === String(second);

function choiceOf({ iconId, iconUrl, iconName } = {}) {
  if (iconId !== undefined && iconId !== null && iconId !== "") {
    return { kind: "image", iconId: String(iconId), url: String(iconUrl ?? "") };
  }
  if (iconName) return { kind: "builtin", name: String(iconName) };
  return null;
}

function patchFor(choice) {
  if (!choice) return { iconId: null, iconName: null };
  if (choice.kind === "image") return { iconId: choice.iconId };
  return { iconName: choice.name };
}

export function createIconHandlers({ store, actions, dialogs, toast }) {
  // The picker's state lives in the add dialog's `picker`, or in the icon dialog itself.
  function pickerOf(dialog) {
    if (!dialog) return null;
    if (dialog.kind === "icon") return dialog;
    if (dialog.kind === "add-task") return dialog.picker || { recent: null, busy: false, error: "" };
    return null;
  }

  function updatePicker(openId, partial) {
    const dialog = dialogs.current();
    if (!dialog || dialog.openId !== openId) return false;
    if (dialog.kind === "icon") return dialogs.update(openId, partial);
    return dialogs.update(openId, { picker: { ...pickerOf(dialog), ...partial } });
  }

  function readRecent(openId) {
    Promise.resolve()
      .then(() => actions.recentIcons())
      .then(
        (list) => updatePicker(openId, { recent: Array.isArray(list) ? list : [] }),
        () => updatePicker(openId, { recent: "error" }),
      );
  }

  function changeIcon() {
    const route = store.state.route || {};
    const item = route.taskId ? findItem(store.state, route.taskId) : null;
    if (!item) return;
    const openId = dialogs.open({ kind: "icon", itemId: item.itemId, recent: null, current: item.icon || null });
    readRecent(openId);
  }

  function togglePicker() {
    const dialog = dialogs.current();
    if (!dialog || dialog.kind !== "add-task") return;
    const opening = !dialog.pickerOpen;
    dialogs.update(dialog.openId, { pickerOpen: opening });
    if (opening && pickerOf(dialog).recent === null) readRecent(dialog.openId);
  }

  async function apply(dialog, choice) {
    const item = findItem(store.state, dialog.itemId);
    if (!item) {
      dialogs.update(dialog.openId, { error: "That task could not be found. It may have been removed." });
      return;
    }
    dialogs.update(dialog.openId, { busy: true, error: "" });
    let result;
    try {
      result = await actions.patchItem(item, patchFor(choice), { versions: item.fieldVersions });
    } catch (error) {
      dialogs.update(dialog.openId, { busy: false, error: uploadMessage(error) });
      return;
    }
    if (result && result.conflict) {
      const now = findItem(store.state, dialog.itemId);
      dialogs.update(dialog.openId, { busy: false, error: ICON_CONFLICT, current: now ? now.icon || null : null });
      return;
    }
    dialogs.close(dialog.openId);
    toast(choice ? "Icon changed" : "Icon removed");
  }

  function choose(choice) {
    const dialog = dialogs.current();
    if (!dialog) return undefined;
    if (dialog.kind === "add-task") {
      dialogs.update(dialog.openId, { icon: choice, pickerOpen: false });
      return undefined;
    }
    if (dialog.kind === "icon" && !dialog.busy) return apply(dialog, choice);
    return undefined;
  }

  async function deleteIcon({ iconId } = {}) {
    const dialog = dialogs.current();
    const picker = pickerOf(dialog);
    if (!picker || !iconId) return;
    const openId = dialog.openId;
    let problem = "";
    try {
      await actions.deleteIcon(iconId);
    } catch (error) {
      // Already gone elsewhere counts as done.
      problem = deleteMessage(error);
    }
    const now = pickerOf(dialogs.current());
    if (!now || dialogs.current().openId !== openId) return;
    if (problem) {
      updatePicker(openId, { error: problem });
      return;
    }
    const recent = Array.isArray(now.recent) ? now.recent.filter((image) => !same(image.iconId, iconId)) : now.recent;
    updatePicker(openId, { recent, error: "" });
  }

  async function uploadFile(file) {
    const dialog = dialogs.current();
    const picker = pickerOf(dialog);
    if (!picker || !file || picker.busy) return;
    const openId = dialog.openId;
    updatePicker(openId, { busy: true, error: "" });
    let record;
    try {
      record = await actions.uploadIcon(file);
    } catch (error) {
      updatePicker(openId, { busy: false, error: uploadMessage(error) });
      return;
    }
    const now = dialogs.current();
    if (!now || now.openId !== openId) return;
    const choice = choiceOf({ iconId: record && record.iconId, iconUrl: record && record.url });
    const recent = Array.isArray(pickerOf(now).recent) && choice
      ? [{ iconId: choice.iconId, url: choice.url }, ...pickerOf(now).recent.filter((image) => !same(image.iconId, choice.iconId))]
      : pickerOf(now).recent;
    updatePicker(openId, { busy: false, recent });
    if (choice) await choose(choice);
  }

  return {
    handlers: {
      "change-icon": changeIcon,
      "toggle-icon-picker": togglePicker,
      "pick-icon": (args) => choose(choiceOf(args)),
      "remove-icon": () => choose(null),
      "delete-icon": deleteIcon,
    },
    uploadFile,
  };
}
