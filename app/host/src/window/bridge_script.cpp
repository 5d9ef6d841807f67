#include "app/host/src/window/bridge_script.h"

namespace host {

// window.__DESKTOP__, defined before any page script runs.
//
// core.invoke(name, args) -> Promise
//   Resolves with the command's answer; rejects with the refusal, a plain string.
//
// window: operations on the page's own window, each returning a Promise. Sizes and
// positions are physical pixels ({width, height}, {x, y}), except the two setters that take
// logical pixels like the toolkit's own window sizes: setSize and setMinSize.
//   innerSize(), outerSize()          -> {width, height}
//   innerPosition(), outerPosition()  -> {x, y}
//   scaleFactor()                     -> number
//   isMaximized(), isMinimized(), isFocused(), isVisible() -> boolean
//   title()                           -> string
//   currentMonitor(), primaryMonitor()
//     -> {name, position: {x, y}, size: {width, height},
//         workArea: {position: {x, y}, size: {width, height}}, scaleFactor} or null
//   maximize(), unmaximize(), toggleMaximize(), minimize(), close()
//   startDragging()                   moves the window with the pointer (after a press)
//   startResizeDragging(direction)    "North", "NorthEast", "East", "SouthEast", "South",
//                                     "SouthWest", "West" or "NorthWest"
//   setSize({width, height})          logical
//   setMinSize({width, height}|null)  logical; null removes the minimum
//   setPosition({x, y})               physical, the outer corner
//   setBackgroundColor(), setTitle(), setAlwaysOnTop(), setFullscreen()
//                                     not permitted for this window: always reject
//   onResized(handler)      handler({event: "resized", payload: {width, height}}) (inner size)
//   onFocusChanged(handler) handler({event: "focusChanged", payload: boolean})
//   onOpenLink(handler)     handler({event: "openLink", payload: {url}}): a link the desktop
//                           handed the program; links that came before the first handler are
//                           given to it then
//   onCloseRequested(handler)  handler({event: "closeRequested", payload: {}}) before the window
//                           closes, whoever asked (the caption, the desktop's frame or keys, the
//                           window manager); the window closes once the promises the handlers
//                           return have settled, or after the host's bound. Meanwhile close()
//                           waits with the request already made.
//     Each resolves with a function that stops the subscription.
const char* bridge_script() {
  return R"JS((() => {
  "use strict";
  if (window.__DESKTOP__) return;
  const channel = window.webkit.messageHandlers.evrinpellam;
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const stringify = JSON.stringify;

  function send(message) {
    let text;
    try {
      text = stringify(message);
    } catch (error) {
      return Promise.reject(String(error && error.message ? error.message : error));
    }
    return post(text).then(
      (reply) => {
        const answer = parse(reply);
        if (answer.ok) return answer.value;
        throw answer.error;
      },
      (error) => {
        throw String(error && error.message ? error.message : error);
      });
  }

  const listeners = {
    resized: new Set(), focusChanged: new Set(), openLink: new Set(), closeRequested: new Set(),
  };
  // A link that started the program arrives while the page is still starting; it waits here
  // until the page listens. A handful is plenty: each is a separate start of the program.
  const heldLinks = [];
  const HELD_LINKS = 8;
  function listen(kind, handler) {
    if (typeof handler !== "function") return Promise.reject("A listener must be a function.");
    const entry = (payload) => handler({ event: kind, payload });
    listeners[kind].add(entry);
    return Promise.resolve(() => { listeners[kind].delete(entry); });
  }
  Object.defineProperty(window, "__DESKTOP_EVENT__", {
    value: (kind, payload) => {
      const set = listeners[kind];
      if (!set) return;
      if (kind === "closeRequested") {
        answerClose();
        return;
      }
      if (kind === "openLink" && set.size === 0) {
        if (heldLinks.length < HELD_LINKS) heldLinks.push(payload);
        return;
      }
      for (const entry of [...set]) {
        try { entry(payload); } catch (error) { setTimeout(() => { throw error; }); }
      }
    },
  });

  // The host asks once per close, and closes when answered (or when its wait is over).
  let closing = null;
  function answerClose() {
    if (closing) return;
    const waits = [];
    for (const entry of [...listeners.closeRequested]) {
      try { waits.push(entry({})); } catch (error) { setTimeout(() => { throw error; }); }
    }
    closing = Promise.allSettled(waits)
      .then(() => send({ window: "closeReady", args: {} }))
      .then(() => null, () => null);
  }

  // onOpenTask(handler): handler({event: "openTask", payload: {boardId, taskId}}) when the
  // person activates a notice the page sent; resolves with a function that stops it.
  listeners.openTask = new Set();

  const op = (name) => (...args) => send({ window: name, args });
  const names = [
    "innerSize", "outerSize", "innerPosition", "outerPosition", "scaleFactor",
    "isMaximized", "isMinimized", "isFocused", "isVisible", "title",
    "currentMonitor", "primaryMonitor",
    "maximize", "unmaximize", "toggleMaximize", "minimize", "close",
    "startDragging", "startResizeDragging", "setSize", "setMinSize", "setPosition",
    "setBackgroundColor", "setTitle", "setAlwaysOnTop", "setFullscreen",
  ];
  const win = {};
  for (const name of names) win[name] = op(name);
  // A second press of the page's own close button while the page is still sending would be
  // taken for the person insisting, and close the window under the request.
  const close = win.close;
  win.close = () => (closing ? closing : close());
  win.onCloseRequested = (handler) => listen("closeRequested", handler);
  win.onOpenTask = (handler) => listen("openTask", handler);
  win.onResized = (handler) => listen("resized", handler);
  win.onFocusChanged = (handler) => listen("focusChanged", handler);
  win.onOpenLink = (handler) => {
    const listening = listen("openLink", handler);
    for (const payload of heldLinks.splice(0)) window.__DESKTOP_EVENT__("openLink", payload);
    return listening;
  };

  const core = {
    invoke: (name, args) => send({ name: String(name), args: args === undefined ? {} : args }),
  };
  Object.defineProperty(window, "__DESKTOP__", {
    value: Object.freeze({ core: Object.freeze(core), window: Object.freeze(win) }),
    enumerable: true,
  });
})();
)JS";
}

}  // namespace host
