import { createBrowserPlatform } from "../../platform/browser.js";
import { createDesktopPlatform } from "../../platform/desktop.js";

// Web Storage as a browser gives it: the keys are reached only through `length` and
// `key(index)`, and the switches make a storage that refuses reads or writes.
export function webStorage(initial = {}) {
  const entries = new Map(Object.entries(initial));
  const storage = {
    entries,
    refuseReads: false,
    refuseWrites: false,
    get length() {
      return entries.size;
    },
    key(index) {
      const keys = [...entries.keys()];
      return index >= 0 && index < keys.length ? keys[index] : null;
    },
    getItem(key) {
      if (storage.refuseReads) throw new Error("SecurityError");
      return entries.has(key) ? entries.get(key) : null;
    },
    setItem(key, value) {
      if (storage.refuseWrites) throw new Error("QuotaExceededError");
      entries.set(key, String(value));
    },
    removeItem(key) {
      if (storage.refuseWrites) throw new Error("SecurityError");
      entries.delete(key);
    },
  };
  return storage;
}

// The session storage each platform hands the drafts, over the same Web Storage.
export function platformSessionStorages(storage) {
  const bridge = { core: { invoke: async () => null }, window: {} };
  return [
    ["browser", createBrowserPlatform({ sessionStorage: storage, localStorage: null }).sessionStorage],
    ["desktop", createDesktopPlatform({ sessionStorage: storage, __DESKTOP__: bridge }).sessionStorage],
  ];
}
