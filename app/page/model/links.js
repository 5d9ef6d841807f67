// Links into the application. A link opened elsewhere reaches the desktop window as
// evrinpellam://b/{board} or evrinpellam://b/{board}/t/{task}; anything else that arrives
// as a link is refused, so a crafted link can never take the window somewhere it should not
// go. A copied link is the browser build's address on the suite server, which opens for
// anyone with or without the desktop program.

import { boardRoute, formatRoute, DEFAULT_BASE } from "../data/router.js";

export const LINK_SCHEME = "evrinpellam:";
// Far more than a link the application makes; the host refuses longer ones before this.
export const MAX_LINK_LENGTH = 2048;
export const MAX_ID_LENGTH = 128;
export const LINK_REFUSED = "That link does not name a board or a task, so nothing was opened.";

const PREFIX = `${LINK_SCHEME}//`;
// Ids are opaque to the page, but an id in a link is one path segment of plain characters:
// never a separator, an escape, a space or a control once decoded.
const ID = /^[A-Za-z0-9._~:-]+$/;

function idFrom(segment) {
  if (!segment || segment.length > MAX_ID_LENGTH * 3) return null;
  let id;
  try {
    id = decodeURIComponent(segment);
  } catch {
    return null;
  }
  if (id.length > MAX_ID_LENGTH || !ID.test(id) || /^\.+$/.test(id)) return null;
  return id;
}

// The route a link names, or null. Only the two forms above, exactly: no user, port, query or
// fragment, no white space anywhere, one trailing slash at most. The scheme is read without
// regard to case, as schemes are.
export function parseAppLink(text) {
  if (typeof text !== "string" || text.length > MAX_LINK_LENGTH) return null;
  if (text.slice(0, PREFIX.length).toLowerCase() !== PREFIX) return null;
  const rest = text.slice(PREFIX.length).replace(/\/$/, "");
  if (/[^\x21-\x7e]|[?#\\@]/.test(rest)) return null;
  const parts = rest.split("/");
  if (parts[0] !== "b") return null;
  const boardId = idFrom(parts[1]);
  if (!boardId) return null;
  if (parts.length === 2) return boardRoute(boardId);
  if (parts.length !== 4 || parts[2] !== "t") return null;
  const taskId = idFrom(parts[3]);
  return taskId ? boardRoute(boardId, { taskId }) : null;
}

// The app link of a board or task route, or "" for any other route.
export function formatAppLink(route) {
  if (!route || route.level !== "board" || route.boardId == null || route.boardId === "") return "";
  const board = `${PREFIX}b/${encodeURIComponent(String(route.boardId))}`;
  return route.taskId ? `${board}/t/${encodeURIComponent(String(route.taskId))}` : board;
}

// The browser build's address of a board or task on the suite server at `site` (an origin,
// with or without trailing slashes). A board's link opens its Work tab and a task's link its
// board with the task open, as someone else would expect, whatever tab or layout this person
// has chosen.
export function browserAddress(route, site) {
  if (!route || route.level !== "board" || route.boardId == null || route.boardId === "") return "";
  const origin = String(site ?? "").replace(/\/+$/, "");
  if (!/^https?:\/\/[^/?#\s]+$/i.test(origin)) return "";
  const shared = boardRoute(String(route.boardId), { taskId: route.taskId == null ? null : String(route.taskId) });
  return origin + formatRoute(shared, DEFAULT_BASE);
}
