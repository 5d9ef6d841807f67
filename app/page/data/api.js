// The tracker API as this client uses it: every path it requests and the record fields it
// relies on, in one place so that the data modules never spell a path themselves.
//
// Paths are relative to the API root and end with "/" before their query. In a browser they
// are requested under BROWSER_API_ROOT on the page's own origin; on the desktop the host's
// relay sends them to the suite server.

export const BROWSER_API_ROOT = "/api/";
export const API_PREFIX = "pellam/";

// Ids are opaque texts from the server. They are encoded as path segments too, so that an id
// holding "/", "?" or "#" can never point a request at another route.
function segment(id) {
  return encodeURIComponent(String(id ?? ""));
}

function query(pairs) {
  const parts = [];
  for (const [key, value] of pairs) {
    if (value === undefined || value === null || value === "") continue;
    parts.push(`${key}=${encodeURIComponent(String(value))}`);
  }
  return parts.length ? `?${parts.join("&")}` : "";
}

export const SESSION_PATH = "pellam/session/";
export const BOARDS_PATH = "pellam/boards/";
export const BOARD_LIST_PATH = "pellam/boards/?includeArchived=1";
export const CATEGORIES_PATH = "pellam/categories/";
export const ITEMS_PATH = "pellam/items/";
export const EVRIN_LIST_PATH = "pellam/items/evrin-list/";
export const ICONS_PATH = "pellam/icons/";
export const SETTINGS_PATH = "pellam/settings/";

export const ACTIVITY_LIMIT = 100;
export const REPORT_WEEKS = Object.freeze([2, 4, 8, 12]);

export const paths = Object.freeze({
  session: () => SESSION_PATH,
  boardList: () => BOARD_LIST_PATH,
  boards: () => BOARDS_PATH,
  board: (boardId) => `pellam/boards/${segment(boardId)}/`,
  boardArchive: (boardId) => `pellam/boards/${segment(boardId)}/archive/`,
  boardRestore: (boardId) => `pellam/boards/${segment(boardId)}/restore/`,
  categoryOrder: (boardId) => `pellam/boards/${segment(boardId)}/categories/order/`,
  people: (boardId) => `pellam/boards/${segment(boardId)}/people/`,
  boardActivity: (boardId, limit = ACTIVITY_LIMIT) =>
    `pellam/boards/${segment(boardId)}/activity/${query([["limit", limit]])}`,
  report: (boardId, weeks) => `pellam/boards/${segment(boardId)}/report/${query([["weeks", weeks]])}`,
  categories: () => CATEGORIES_PATH,
  category: (categoryId, { moveTo = null } = {}) =>
    `pellam/categories/${segment(categoryId)}/${query([["moveTo", moveTo]])}`,
  items: (boardId, { includeArchived = false } = {}) =>
    `${ITEMS_PATH}${query([["boardId", boardId], ["includeArchived", includeArchived ? 1 : null]])}`,
  newItem: () => ITEMS_PATH,
  item: (itemId) => `pellam/items/${segment(itemId)}/`,
  itemMove: (itemId) => `pellam/items/${segment(itemId)}/move/`,
  itemLink: (itemId) => `pellam/items/${segment(itemId)}/link-evrin-list/`,
  itemUnlink: (itemId) => `pellam/items/${segment(itemId)}/unlink-evrin-list/`,
  itemActivity: (itemId) => `pellam/items/${segment(itemId)}/activity/`,
  evrinList: () => EVRIN_LIST_PATH,
  icons: () => ICONS_PATH,
  icon: (iconId) => `pellam/icons/${segment(iconId)}/`,
  iconData: (iconId) => `pellam/icons/${segment(iconId)}/?encoding=base64`,
  settings: () => SETTINGS_PATH,
});

// The browser address of an API path on the page's own origin.
export function browserApiUrl(path) {
  return `${BROWSER_API_ROOT}${String(path).replace(/^\/+/, "")}`;
}

// Features that an older server has no route for; a route answering an HTML 404 is marked
// missing under one of these names.
export const FEATURES = Object.freeze({
  people: "people",
  activity: "activity",
  report: "report",
  settings: "settings",
  icons: "icons",
  categoryOrder: "categoryOrder",
  categoryDelete: "categoryDelete",
});
export const FEATURE_NAMES = Object.freeze(Object.values(FEATURES));

// Error codes in `{ error: { code } }` bodies that the client acts on.
export const ERROR_CODES = Object.freeze({
  fieldConflict: "fieldConflict",
  categoryNotEmpty: "categoryNotEmpty",
  systemBoard: "systemBoard",
  iconFormat: "iconFormat",
  iconTooLarge: "iconTooLarge",
  iconData: "iconData",
  iconLimit: "iconLimit",
  iconUnsafe: "iconUnsafe",
  iconInUse: "iconInUse",
});

export const ACTIVITY_ACTIONS = Object.freeze([
  "created", "title", "description", "status", "reason", "percent", "mode", "flag", "priority",
  "due", "icon", "moved", "linked", "unlinked", "deleted", "archived", "updated",
]);

export const ITEM_KINDS = Object.freeze({ task: "task", note: "note" });
export const ICON_KINDS = Object.freeze({ image: "image", builtin: "builtin" });
export const MODERATOR_ROLE = "moderator";
export const AUTO_ARCHIVE_SOURCE = "auto";
export const DEFAULT_SIGN_OUT_CSRF_COOKIE = "csrftoken";

// Record field names the client reads, for the few places that go through them generically.
export const BOARD_FIELDS = Object.freeze([
  "boardId", "title", "archivedAt", "archiveSource", "archivedByName", "archivesAt", "keepActive",
  "lastChangeAt", "updatedAt", "createdAt", "memberRole",
]);
export const CATEGORY_FIELDS = Object.freeze(["categoryId", "boardId", "name", "position"]);
export const ITEM_FIELDS = Object.freeze([
  "itemId", "boardId", "categoryId", "parentId", "kind", "titleMarkdown", "descriptionMarkdown",
  "status", "statusReason", "percentComplete", "effectiveProgressPercent", "priority", "dueAt",
  "flagged", "icon", "evrinListLinked", "creator", "createdBy", "createdAt", "updatedAt",
  "updatedBy", "fieldVersions", "entityRevision",
]);

// The signed-in account's id: `accountId`, also accepted as `id`.
export function accountIdOf(account) {
  if (!account || typeof account !== "object") return null;
  const id = account.accountId ?? account.id;
  return id === undefined || id === null || id === "" ? null : id;
}

// Item lists come without `boardId`; the client adds the board it asked for, but a value the
// server did send is kept. The items get the member themselves rather than being copied: a
// list is the transport's own fresh answer, and on the desktop an unchanged answer is the very
// list remembered from the last read, so the same list gives back the same result and the poll
// finds that board's text already worked out. Only an item that cannot take a new member
// (frozen or sealed) is copied.
const withBoardIds = new WeakMap();

export function withBoardId(items, boardId) {
  if (!Array.isArray(items)) return [];
  const known = withBoardIds.get(items);
  if (known && known.boardId === boardId) return known.result;
  const result = items.map((item) => {
    if (!item || typeof item !== "object" || (item.boardId !== undefined && item.boardId !== null)) return item;
    if (!Object.isExtensible(item)) return { ...item, boardId };
    item.boardId = boardId;
    return item;
  });
  withBoardIds.set(items, { boardId, result });
  return result;
}

// The list of records in an answer that is either a bare list or `{ [key]: list }`.
export function listOf(body, key) {
  if (Array.isArray(body)) return body;
  if (body && typeof body === "object" && Array.isArray(body[key])) return body[key];
  return [];
}
