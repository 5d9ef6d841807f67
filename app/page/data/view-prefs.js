// Choices that belong to one person and one board, kept on this device only.
// Both platforms use the page's local storage (the desktop web view has its
// own), and every choice is also remembered in memory, so one that cannot be
// stored still lasts until the window closes.

const HIDE_CLOSED_PREFIX = "evrinpellam.hideClosed.";

export function createViewPrefs({ storage = null, legacyHide = false } = {}) {
  const hidden = new Map();

  function stored(boardId) {
    if (!storage) return null;
    try {
      const text = storage.getItem(HIDE_CLOSED_PREFIX + boardId);
      if (text === "1") return true;
      if (text === "0") return false;
      return null;
    } catch {
      return null;
    }
  }

  function hideClosed(boardId) {
    const key = String(boardId);
    if (hidden.has(key)) return hidden.get(key);
    const choice = stored(key);
    return choice === null ? Boolean(legacyHide) : choice;
  }

  function setHideClosed(boardId, value) {
    const key = String(boardId);
    const on = Boolean(value);
    hidden.set(key, on);
    if (!storage) return;
    try {
      storage.setItem(HIDE_CLOSED_PREFIX + key, on ? "1" : "0");
    } catch {
      // Remembered in memory only.
    }
  }

  return { hideClosed, setHideClosed };
}
