// The person's page preferences on this device. The key names and storage
// prefixes are the ones earlier versions used, so existing choices load.

export const DEFAULTS = Object.freeze({
  theme: "system",
  startView: "home",
  showCompleted: true,
  autoRefresh: true,
  refreshSeconds: 5,
  workLayout: "columns",
  lastBoard: "",
  // Whether a read that finds the person's work newly blocked, failed or overdue says so with a
  // notification. The platform may start it elsewhere: a browser only with its permission.
  notifyAttention: true,
});

// Read in this order, one after another.
const KEYS = Object.keys(DEFAULTS);

const DESKTOP_PREFIX = "ui.";
const BROWSER_PREFIX = "evrinpellam.";

const ALLOWED = {
  theme: ["system", "light", "dark"],
  workLayout: ["columns", "list"],
};
const REFRESH_CHOICES = [5, 10, 30];
const FLAGS = new Set(["showCompleted", "autoRefresh", "notifyAttention"]);

export function normalise(key, value) {
  if (key === "startView") return value === "last" ? "last" : "home";
  if (key === "refreshSeconds") {
    const seconds = Number(value);
    return REFRESH_CHOICES.includes(seconds) ? seconds : DEFAULTS.refreshSeconds;
  }
  if (key in ALLOWED) return ALLOWED[key].includes(value) ? value : DEFAULTS[key];
  if (FLAGS.has(key)) return Boolean(value);
  return value === undefined || value === null ? DEFAULTS[key] : value;
}

export function themeAttribute(theme) {
  return theme === "light" || theme === "dark" ? theme : null;
}

function desktopStore(desktop) {
  return {
    async read(key) {
      try {
        const value = await desktop.invoke("get_setting", { key: DESKTOP_PREFIX + key });
        return value === null || value === undefined ? undefined : value;
      } catch {
        return undefined;
      }
    },
    async write(key, value) {
      try {
        await desktop.invoke("set_setting", { key: DESKTOP_PREFIX + key, value });
      } catch {
        // The value in memory stands for the rest of the page.
      }
    },
  };
}

function browserStore(storage) {
  return {
    async read(key) {
      if (!storage) return undefined;
      try {
        const text = storage.getItem(BROWSER_PREFIX + key);
        return text === null || text === undefined ? undefined : JSON.parse(text);
      } catch {
        return undefined;
      }
    },
    async write(key, value) {
      if (!storage) return;
      try {
        storage.setItem(BROWSER_PREFIX + key, JSON.stringify(value));
      } catch {
        // Private mode or a full store: the value in memory stands.
      }
    },
  };
}

// defaults: the platform's own starting values for some keys, used where nothing is stored.
export function createSettings({ desktop = null, storage = null, defaults = {} } = {}) {
  const store = desktop ? desktopStore(desktop) : browserStore(storage);
  const starting = { ...DEFAULTS };
  for (const key of KEYS) {
    if (defaults && Object.prototype.hasOwnProperty.call(defaults, key)) starting[key] = normalise(key, defaults[key]);
  }
  const values = { ...starting };
  const listeners = [];

  async function load() {
    for (const key of KEYS) {
      const stored = await store.read(key);
      values[key] = stored === undefined ? starting[key] : normalise(key, stored);
    }
    return { ...values };
  }

  function get(key) {
    return values[key];
  }

  function all() {
    return { ...values };
  }

  async function set(key, value) {
    if (!Object.prototype.hasOwnProperty.call(DEFAULTS, key)) {
      throw new Error(`Unknown setting ${key}`);
    }
    const normalised = normalise(key, value);
    values[key] = normalised;
    await store.write(key, normalised);
    for (const listener of listeners.slice()) listener(key, normalised);
  }

  function onChange(listener) {
    listeners.push(listener);
    return () => {
      const index = listeners.indexOf(listener);
      if (index >= 0) listeners.splice(index, 1);
    };
  }

  return { load, get, all, set, onChange };
}
