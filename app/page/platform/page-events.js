// What both adapters say about the page's own window: whether the document is hidden, when it
// becomes visible again, and when the connection comes back. Looked up at each call, so a
// window without a document (a worker, a test) simply has no events.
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
    onOnline(handler) {
      win.addEventListener("online", handler);
      return () => win.removeEventListener("online", handler);
    },
  };
}
