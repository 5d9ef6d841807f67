// What both adapters say about the page's own window: whether the document is hidden, when it
// becomes visible again, when it goes out of sight or away, and when the connection comes back.
// Looked up at each call, so a window without a document (a worker, a test) simply has no
// events.
export function pageEvents(win) {
  const doc = () => win.document || null;
  const isHidden = () => Boolean(doc() && doc().hidden);
  return {
    isHidden,
    onVisible(handler) {
      const document = doc();
      if (!document) return () => {};
      const listener = () => {
        if (!isHidden()) handler();
      };
      document.addEventListener("visibilitychange", listener);
      return () => document.removeEventListener("visibilitychange", listener);
    },
    // The page going out of sight or away (another tab, a minimised window, a reload, a closed
    // tab): the last moment a request is sure to leave.
    onLeave(handler) {
      const document = doc();
      const hidden = () => {
        if (isHidden()) handler();
      };
      if (document) document.addEventListener("visibilitychange", hidden);
      win.addEventListener("pagehide", handler);
      return () => {
        if (document) document.removeEventListener("visibilitychange", hidden);
        win.removeEventListener("pagehide", handler);
      };
    },
    onOnline(handler) {
      win.addEventListener("online", handler);
      return () => win.removeEventListener("online", handler);
    },
  };
}
