// Tells the person, through the platform's notifications, when a read finds their work newly
// blocked, failed or overdue at another hand, and opens the task when the notice is activated.
// Sync hands over every read; what counts as new is model/needs-you's.

import { needsYou, noticeKey, noticeOf } from "../model/needs-you.js";
import { accountIdOf } from "./api.js";
import { boardRoute, HOME } from "./router.js";

export const NOTICES_REFUSED =
  "Notifications are blocked for this site. Allow them in the browser's site settings, then turn this on again.";

export function createNotices({ platform, settings, store, router, now = () => Date.now() }) {
  // The last read of the current sync session, and that session's number: a read under a new
  // session (a start, a sign-in, another account) is a first read and says nothing.
  let previous = null;
  let session = null;
  // Every (task, kind) told during this page's life, so that a task blocked, unblocked and
  // blocked again is told once.
  const notified = new Set();

  function enabled() {
    return Boolean(settings.get("notifyAttention")) && typeof platform.notify === "function";
  }

  function person() {
    const account = store.state.account;
    if (!account || typeof account !== "object") return null;
    return { accountId: accountIdOf(account), name: account.name };
  }

  // data: a read's { boards, itemsByBoard }; generation: the sync session it was read under.
  // Gives the notice sent, or null.
  function observe(data, generation) {
    if (!data) return null;
    const current = { itemsByBoard: data.itemsByBoard, at: now() };
    const last = generation === session ? previous : null;
    session = generation;
    previous = current;
    // Off, the reads still move on: turning it on later tells only what changes after.
    if (!enabled()) return null;
    const found = needsYou(last, current, { person: person(), notified });
    if (found.length === 0) return null;
    for (const entry of found) notified.add(noticeKey(entry));
    const notice = noticeOf(found, data.boards);
    // A notice that cannot be shown is lost; the attention strip still shows the work.
    Promise.resolve().then(() => platform.notify(notice)).catch(() => {});
    return notice;
  }

  // A notice for one task opens that task; a grouped one opens the board they share, or Home.
  function open({ boardId = "", taskId = "" } = {}) {
    const board = boardId === undefined || boardId === null ? "" : String(boardId);
    const task = taskId === undefined || taskId === null ? "" : String(taskId);
    router.push(board ? boardRoute(board, { taskId: task || null }) : HOME);
  }

  // What sync takes for "the window is hidden" (which stops its poll): a hidden or minimised
  // window still reads while it may have to tell the person something.
  function hiddenFor(isHidden) {
    return () => (typeof isHidden === "function" && Boolean(isHidden())) && !enabled();
  }

  // A sign-in starts over: its first read says nothing, whoever was signed in before.
  function restart() {
    previous = null;
    session = null;
  }

  if (typeof platform.onNotifyActivate === "function") platform.onNotifyActivate(open);

  return { observe, enabled, open, restart, hiddenFor };
}
