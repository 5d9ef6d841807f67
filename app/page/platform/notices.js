// The platforms' halves of the notices: how a notice is shown and how its activation is heard.
// Each adapter spreads one of these into itself:
//   notify({ title, body, boardId, taskId })  shows the notice (settles once it was handed on)
//   onNotifyActivate(handler)                 handler({ boardId, taskId }) when one is activated
//   allowNotifications()                      resolves to whether notices may be shown, asking
//                                             the person where the platform needs that
//   settingDefaults                           the notices switch's starting value

// The host's desktop notification service (through the toolkit's application), which also
// raises the window when a notice is activated and then tells the page which task to open.
export function desktopNotices(bridge, invoke) {
  return {
    notify: ({ title = "", body = "", boardId = "", taskId = "" } = {}) =>
      invoke("notify", { title: String(title), body: String(body), boardId: String(boardId), taskId: String(taskId) }),
    onNotifyActivate(handler) {
      const events = bridge && bridge.window;
      if (!events || typeof events.onOpenTask !== "function") return;
      Promise.resolve(events.onOpenTask((message) => {
        const payload = message && message.payload && typeof message.payload === "object" ? message.payload : {};
        handler({ boardId: textOf(payload.boardId), taskId: textOf(payload.taskId) });
      })).catch(() => {});
    },
    allowNotifications: async () => true,
    settingDefaults: { notifyAttention: true },
  };
}

function textOf(value) {
  return typeof value === "string" || typeof value === "number" ? String(value) : "";
}

function permissionOf(win) {
  try {
    const api = win.Notification;
    return api && typeof api === "function" ? String(api.permission || "default") : "unsupported";
  } catch {
    return "unsupported";
  }
}

// The browser's own notifications, which it shows only with the site's permission; the switch
// starts off unless that permission was already given.
export function browserNotices(win) {
  const handlers = [];
  return {
    notify({ title = "", body = "", boardId = "", taskId = "" } = {}) {
      if (permissionOf(win) !== "granted") return false;
      // One tag per task, so a notice the browser still shows is replaced, not stacked.
      const tag = `evrinpellam-${boardId}-${taskId}`;
      const notice = new win.Notification(String(title), { body: String(body), tag });
      notice.onclick = () => {
        try {
          win.focus();
        } catch {
          // A tab the browser will not bring forward still opens the task.
        }
        notice.close();
        for (const handler of handlers.slice()) handler({ boardId: String(boardId), taskId: String(taskId) });
      };
      return true;
    },
    onNotifyActivate(handler) {
      if (typeof handler === "function") handlers.push(handler);
    },
    // Asked from the switch's click, which the browser needs before it shows its question.
    async allowNotifications() {
      const permission = permissionOf(win);
      if (permission === "granted") return true;
      if (permission !== "default") return false;
      try {
        return (await win.Notification.requestPermission()) === "granted";
      } catch {
        return false;
      }
    },
    settingDefaults: { notifyAttention: permissionOf(win) === "granted" },
  };
}
