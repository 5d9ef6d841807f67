// The first script of its page, run as the document starts: the bridge must already be there.
document.documentElement.dataset.bridgeAtStart = typeof window.__DESKTOP__?.core?.invoke;
