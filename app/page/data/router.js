// Routes to addresses and back, and a history of routes. On the desktop, which has no address
// bar, the history lives in memory and the page's address never changes.

export const HOME = Object.freeze({ level: "home" });
export const SETTINGS = Object.freeze({ level: "settings" });
export const TABS = Object.freeze(["work", "team", "reports"]);
export const LAYOUTS = Object.freeze(["columns", "list"]);
export const DEFAULT_BASE = "/pellam/";

function orNull(value) {
  return value === undefined || value === null || value === "" ? null : value;
}

export function boardRoute(boardId, { tab = "work", layout = null, category = null, taskId = null } = {}) {
  return {
    level: "board",
    boardId,
    tab: TABS.includes(tab) ? tab : "work",
    layout: LAYOUTS.includes(layout) ? layout : null,
    category: orNull(category),
    taskId: orNull(taskId),
  };
}

function queryValue(search, key) {
  const text = String(search ?? "");
  try {
    return new URLSearchParams(text.startsWith("?") ? text.slice(1) : text).get(key);
  } catch {
    return null;
  }
}

export function parseRoute(pathname, search = "", base = DEFAULT_BASE) {
  let path = pathname ? String(pathname) : "/";
  if (base && path.startsWith(base)) path = path.slice(base.length);
  const trimmed = path.replace(/^\/+|\/+$/g, "");
  let parts;
  try {
    parts = trimmed ? trimmed.split("/").map((part) => decodeURIComponent(part)) : [];
  } catch {
    // A malformed percent-escape names no route we know.
    return HOME;
  }
  const options = { layout: queryValue(search, "layout"), category: queryValue(search, "category") };
  if (parts[0] === "settings") return { ...SETTINGS };
  if (parts[0] === "b" && parts[1]) {
    if (parts[2] === "t" && parts[3]) return boardRoute(parts[1], { ...options, taskId: parts[3] });
    return boardRoute(parts[1], { ...options, tab: parts[2] });
  }
  return HOME;
}

export function formatRoute(route, base = DEFAULT_BASE) {
  const root = base || "/";
  if (!route || route.level === "home") return root;
  if (route.level === "settings") return `${root}settings`;
  if (route.level !== "board") return root;
  let address = `${root}b/${encodeURIComponent(String(route.boardId ?? ""))}/`;
  address += route.taskId
    ? `t/${encodeURIComponent(String(route.taskId))}`
    : (route.tab || "work");
  const query = [];
  if (route.layout) query.push(`layout=${encodeURIComponent(route.layout)}`);
  if (route.category) query.push(`category=${encodeURIComponent(String(route.category))}`);
  return query.length ? `${address}?${query.join("&")}` : address;
}

export function sameRoute(first, second) {
  return formatRoute(first, "/") === formatRoute(second, "/");
}

function defaultListen(handler) {
  const target = globalThis.window;
  if (!target || typeof target.addEventListener !== "function") return () => {};
  target.addEventListener("popstate", handler);
  return () => target.removeEventListener("popstate", handler);
}

export function createRouter({ base = DEFAULT_BASE, history = null, location = null, listen = defaultListen } = {}) {
  const routeOfLocation = () =>
    parseRoute(location ? location.pathname : "/", location ? location.search : "", base);
  const stack = [history && location ? routeOfLocation() : HOME];
  let index = 0;
  const listeners = [];

  function tell() {
    const route = stack[index];
    for (const listener of [...listeners]) listener(route);
  }

  function current() {
    return stack[index];
  }

  function push(route) {
    if (sameRoute(route, stack[index])) return;
    stack.splice(index + 1);
    stack.push(route);
    index = stack.length - 1;
    if (history) history.pushState({ i: index }, "", formatRoute(route, base));
    tell();
  }

  function replace(route) {
    stack[index] = route;
    if (history) history.replaceState({ i: index }, "", formatRoute(route, base));
    tell();
  }

  function canGoBack() {
    return index > 0;
  }

  function back(fallback = HOME) {
    if (index > 0) {
      if (history) {
        history.back();
        return;
      }
      index -= 1;
      tell();
      return;
    }
    replace(fallback);
  }

  function onAddressChange() {
    const route = routeOfLocation();
    let found = -1;
    for (let i = 0; i < stack.length; i += 1) {
      if (i !== index && sameRoute(stack[i], route)) {
        found = i;
        break;
      }
    }
    if (found >= 0 && (found === index - 1 || found === index + 1)) {
      index = found;
    } else {
      stack.splice(index + 1);
      stack.push(route);
      index = stack.length - 1;
    }
    tell();
  }

  if (history && typeof listen === "function") listen(onAddressChange);

  function subscribe(listener) {
    const entry = (route) => listener(route);
    listeners.push(entry);
    return () => {
      const at = listeners.indexOf(entry);
      if (at >= 0) listeners.splice(at, 1);
    };
  }

  return { current, push, replace, canGoBack, back, subscribe };
}
