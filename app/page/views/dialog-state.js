// The one open dialog lives in the store's ui.dialog. Every opening gets its own number, so an
// answer that comes back after its dialog closed (or was replaced by another) changes nothing.

export function createDialogState(store) {
  let opened = 0;

  function current() {
    return (store.state.ui && store.state.ui.dialog) || null;
  }

  function isOpen(openId) {
    const dialog = current();
    return Boolean(dialog) && dialog.openId === openId;
  }

  // Opening a dialog also closes any open menu.
  function open(record) {
    opened += 1;
    store.set("ui", { dialog: { error: "", busy: false, ...record, openId: opened }, menu: null });
    return opened;
  }

  // A change that redraws the overlay; nothing when that dialog is no longer open.
  function update(openId, partial) {
    if (!isOpen(openId)) return false;
    store.set("ui", { dialog: { ...current(), ...partial } });
    return true;
  }

  function close(openId) {
    if (isOpen(openId)) store.set("ui", { dialog: null });
  }

  return { current, isOpen, open, update, close };
}
