// The suite's context menu: draws a menu from a list of items, places it inside the window,
// drives it by keys (the WAI-ARIA menu pattern) and pointer, and takes over right-clicking in a
// document so that the engine's page menu (Back, Forward, Reload) never shows. A plain script
// that publishes `ContextMenu`; the pure parts (place, step, firstUsable, shortcut, textItems,
// textState, editableFrom) touch no document and are tested on their own.
(function (root) {
  "use strict";

  const GAP = 4;
  const SUBMENU_INSET = 2;
  const SUBMENU_LIFT = 4;
  const TEXT_TYPES = new Set(["text", "search", "email", "url", "tel", "password", "number"]);
  const MAC_SYMBOLS = { Mod: "⌘", Shift: "⇧", Alt: "⌥", Ctrl: "⌃", Delete: "⌫" };

  const NOT_EDITABLE = "This field cannot be edited.";
  const PASSWORD = "A password is not copied out of its field.";
  const NOTHING_TO_CUT = "Select some text to cut it.";
  const NOTHING_TO_COPY = "Select some text to copy it.";

  // ---------------------------------------------------------------- pure parts

  function isMac(platform) {
    return /mac/i.test(String(platform || ""));
  }

  function platformName() {
    const nav = root.navigator;
    return (nav && (nav.userAgentData && nav.userAgentData.platform || nav.platform)) || "";
  }

  // "Mod+C" as this keyboard reads it: ⌘C on a Mac, Ctrl+C elsewhere.
  function shortcut(text, platform = platformName()) {
    if (!text) return "";
    const parts = String(text).split("+");
    if (isMac(platform)) return parts.map((part) => MAC_SYMBOLS[part] || part).join("");
    return parts.map((part) => (part === "Mod" ? "Ctrl" : part)).join("+");
  }

  // The same shortcut in the notation of aria-keyshortcuts.
  function keyShortcuts(text, platform = platformName()) {
    if (!text) return "";
    const mod = isMac(platform) ? "Meta" : "Control";
    return String(text).split("+").map((part) => (part === "Mod" ? mod : part === "Ctrl" ? "Control" : part)).join("+");
  }

  // Where a menu of `size` goes inside `view` (both {width, height}). A root menu opens at the
  // pointer `at` ({x, y}); a submenu beside its item's box `item` ({left, right, top}).
  function place(size, at, view) {
    const width = Number(size.width) || 0;
    const height = Number(size.height) || 0;
    let left;
    let top;
    if (at && at.item) {
      const item = at.item;
      left = item.right - SUBMENU_INSET;
      if (left + width > view.width - GAP) left = item.left + SUBMENU_INSET - width;
      top = item.top - SUBMENU_LIFT;
    } else {
      left = at.x;
      top = at.y;
      if (left + width > view.width - GAP) left = at.x - width;
      if (top + height > view.height - GAP) top = at.y - height;
    }
    // Held inside the window; a menu larger than the window is pinned to the top left and
    // scrolls inside itself.
    const hold = (value, room) => Math.round(Math.max(GAP, Math.min(value, room - GAP)));
    return { left: hold(left, view.width - width), top: hold(top, view.height - height) };
  }

  const usable = (item) => Boolean(item) && !item.separator;

  // From position `from`, one step in `direction` (+1 or -1), wrapping and passing over
  // separators; -1 when nothing in the menu can hold the focus.
  function step(items, from, direction) {
    const count = items.length;
    if (!items.some(usable)) return -1;
    let index = from < 0 || from >= count ? (direction > 0 ? -1 : count) : from;
    for (let tries = 0; tries < count; tries += 1) {
      index = (((index + direction) % count) + count) % count;
      if (usable(items[index])) return index;
    }
    return -1;
  }

  // The first item that can be chosen; when every item is disabled, the first one anyway, so
  // that its reason can be read.
  function firstUsable(items) {
    const enabled = items.findIndex((item) => usable(item) && !item.disabled);
    return enabled >= 0 ? enabled : items.findIndex(usable);
  }

  // Separators at the start, at the end or after another separator are traces of items that
  // were left out.
  function tidy(items) {
    const out = [];
    for (const item of items || []) {
      if (!item) continue;
      if (item.separator && (out.length === 0 || out[out.length - 1].separator)) continue;
      out.push(item);
    }
    while (out.length && out[out.length - 1].separator) out.pop();
    return out;
  }

  function isTextField(element) {
    if (!element || element.nodeType !== 1) return false;
    const tag = String(element.tagName).toLowerCase();
    if (tag === "textarea") return true;
    if (tag !== "input") return false;
    return TEXT_TYPES.has(String(element.getAttribute("type") || "text").toLowerCase());
  }

  // The text field or editable area that holds `target` (a text node counts as its parent).
  function editableFrom(target) {
    let node = target && target.nodeType === 3 ? target.parentElement : target;
    while (node && node.nodeType === 1) {
      if (isTextField(node)) return node;
      if (node.isContentEditable || node.getAttribute("contenteditable") === "true" || node.getAttribute("contenteditable") === "") {
        // The outermost editing host, so Select All takes the whole area.
        let host = node;
        while (host.parentElement && host.parentElement.isContentEditable) host = host.parentElement;
        return host;
      }
      node = node.parentElement;
    }
    return null;
  }

  // What the text menu needs to know about a field and the selection noted in it.
  function textState(field, selected) {
    const isField = isTextField(field);
    const readOnly = isField
      ? Boolean(field.disabled || field.readOnly || field.hasAttribute("disabled") || field.hasAttribute("readonly"))
      : !(field && (field.isContentEditable || field.getAttribute("contenteditable") === "true" || field.getAttribute("contenteditable") === ""));
    const password = isField && String(field.getAttribute("type") || "").toLowerCase() === "password";
    return { editable: !readOnly, password, selected: String(selected || "").length > 0 };
  }

  // Cut, Copy, Paste and Select All for a field in `state`; `act` holds what each does.
  function textItems(state, act = {}) {
    const cutReason = !state.editable ? NOT_EDITABLE : state.password ? PASSWORD : !state.selected ? NOTHING_TO_CUT : false;
    const copyReason = state.password ? PASSWORD : !state.selected ? NOTHING_TO_COPY : false;
    return [
      { label: "Cut", icon: "cut", shortcut: "Mod+X", disabled: cutReason, action: act.cut },
      { label: "Copy", icon: "copy", shortcut: "Mod+C", disabled: copyReason, action: act.copy },
      { label: "Paste", icon: "paste", shortcut: "Mod+V", disabled: state.editable ? false : NOT_EDITABLE, action: act.paste },
      { separator: true },
      { label: "Select All", icon: "selectAll", shortcut: "Mod+A", disabled: false, action: act.selectAll },
    ];
  }

  // ---------------------------------------------------------------- drawing and driving

  let open = null; // { doc, menus: [{element, items, buttons, parentButton}], returnFocus, touch, cleanup }
  let idCount = 0;

  function iconMarkup(name) {
    const set = root.ShellIcons || root.Icons;
    const markup = set && set.ICONS && name ? set.ICONS[name] : "";
    return typeof markup === "string" ? markup : "";
  }

  function viewOf(doc) {
    const win = doc.defaultView || root;
    return { width: win.innerWidth, height: win.innerHeight };
  }

  function buildMenu(doc, items, depth, label) {
    const menu = doc.createElement("div");
    menu.className = "context-menu";
    menu.setAttribute("role", "menu");
    menu.setAttribute("aria-label", label || "Menu");
    menu.setAttribute("data-depth", String(depth));
    menu.tabIndex = -1;
    const buttons = [];
    items.forEach((item, index) => {
      if (item.separator) {
        const line = doc.createElement("div");
        line.className = "context-menu-separator";
        line.setAttribute("role", "separator");
        menu.appendChild(line);
        buttons.push(null);
        return;
      }
      const button = doc.createElement("button");
      button.type = "button";
      button.tabIndex = -1;
      button.className = item.danger ? "context-menu-item danger" : "context-menu-item";
      button.setAttribute("data-index", String(index));
      const checkable = typeof item.checked === "boolean";
      button.setAttribute("role", checkable ? "menuitemcheckbox" : "menuitem");
      if (checkable) button.setAttribute("aria-checked", String(item.checked));
      if (item.submenu) {
        button.setAttribute("aria-haspopup", "menu");
        button.setAttribute("aria-expanded", "false");
      }
      if (item.disabled) {
        button.setAttribute("aria-disabled", "true");
        if (typeof item.disabled === "string") {
          button.title = item.disabled;
          const reason = doc.createElement("span");
          reason.className = "context-menu-reason";
          reason.id = `context-menu-reason-${(idCount += 1)}`;
          reason.textContent = item.disabled;
          reason.hidden = true;
          button.setAttribute("aria-describedby", reason.id);
          button.appendChild(reason);
        }
      }
      const icon = doc.createElement("span");
      icon.className = "context-menu-icon";
      icon.setAttribute("aria-hidden", "true");
      if (item.swatch) {
        const swatch = doc.createElement("span");
        swatch.className = "context-menu-swatch";
        swatch.style.background = String(item.swatch);
        icon.appendChild(swatch);
      } else {
        // Only the icon set's own drawings ever enter the markup.
        icon.innerHTML = iconMarkup(item.checked === true ? "check" : item.icon);
      }
      const text = doc.createElement("span");
      text.className = "context-menu-label";
      text.textContent = String(item.label ?? "");
      const side = doc.createElement("span");
      side.className = "context-menu-side";
      side.setAttribute("aria-hidden", "true");
      if (item.submenu) side.textContent = "›";
      else if (item.shortcut) side.textContent = shortcut(item.shortcut);
      else if (item.swatch && item.checked === true) side.textContent = "✓";
      if (item.shortcut) button.setAttribute("aria-keyshortcuts", keyShortcuts(item.shortcut));
      button.append(icon, text, side);
      menu.appendChild(button);
      buttons.push(button);
    });
    return { element: menu, items, buttons, parentButton: null };
  }

  function focusItem(entry, index) {
    const button = entry.buttons[index];
    if (button) button.focus({ preventScroll: false });
  }

  function indexOfFocus(entry) {
    const active = entry.element.ownerDocument.activeElement;
    return entry.buttons.indexOf(active);
  }

  function closeFrom(depth) {
    if (!open) return;
    while (open.menus.length > depth) {
      const entry = open.menus.pop();
      if (entry.parentButton) entry.parentButton.setAttribute("aria-expanded", "false");
      entry.element.remove();
    }
  }

  function close(restore = true) {
    if (!open) return;
    const state = open;
    closeFrom(0);
    open = null;
    state.cleanup();
    const target = state.returnFocus;
    if (restore && target && target.isConnected && typeof target.focus === "function") {
      // The element is where it was; a scroll could land after the chosen action has moved the page.
      target.focus({ preventScroll: true });
    }
  }

  function openSubmenu(depth, index, focusInto) {
    const parent = open && open.menus[depth];
    const item = parent && parent.items[index];
    if (!item || item.separator || !item.submenu || item.disabled) return;
    const button = parent.buttons[index];
    const existing = open.menus[depth + 1];
    if (existing && existing.parentButton === button) {
      if (focusInto) focusItem(existing, firstUsable(existing.items));
      return;
    }
    closeFrom(depth + 1);
    const items = tidy(item.submenu);
    const entry = buildMenu(open.doc, items, depth + 1, item.label);
    entry.parentButton = button;
    wireMenu(entry, depth + 1);
    open.doc.body.appendChild(entry.element);
    const box = button.getBoundingClientRect();
    const size = entry.element.getBoundingClientRect();
    const spot = place(size, { item: { left: box.left, right: box.right, top: box.top } }, viewOf(open.doc));
    entry.element.style.left = `${spot.left}px`;
    entry.element.style.top = `${spot.top}px`;
    button.setAttribute("aria-expanded", "true");
    open.menus.push(entry);
    if (focusInto) focusItem(entry, firstUsable(items));
  }

  function choose(depth, index) {
    const entry = open && open.menus[depth];
    const item = entry && entry.items[index];
    if (!item || item.separator || item.disabled) return;
    if (item.submenu) {
      openSubmenu(depth, index, true);
      return;
    }
    close(true);
    if (typeof item.action === "function") {
      try {
        const result = item.action();
        if (result && typeof result.catch === "function") result.catch((error) => console.error("[context-menu]", error));
      } catch (error) {
        console.error("[context-menu]", error);
      }
    }
  }

  function isTab(event) {
    return event.key === "Tab" || event.keyCode === 9;
  }

  function wireMenu(entry, depth) {
    const menu = entry.element;
    menu.addEventListener("keydown", (event) => {
      const items = entry.items;
      const at = indexOfFocus(entry);
      let handled = true;
      if (isTab(event)) {
        close(true);
      } else if (event.key === "ArrowDown") {
        focusItem(entry, step(items, at, 1));
      } else if (event.key === "ArrowUp") {
        focusItem(entry, step(items, at, -1));
      } else if (event.key === "Home") {
        focusItem(entry, step(items, -1, 1));
      } else if (event.key === "End") {
        focusItem(entry, step(items, -1, -1));
      } else if (event.key === "Enter" || event.key === " ") {
        if (at >= 0) choose(depth, at);
      } else if (event.key === "ArrowRight") {
        if (at >= 0) openSubmenu(depth, at, true);
      } else if (event.key === "ArrowLeft") {
        if (depth > 0) {
          const parent = entry.parentButton;
          closeFrom(depth);
          if (parent) parent.focus();
        }
      } else if (event.key === "Escape") {
        if (depth > 0) {
          const parent = entry.parentButton;
          closeFrom(depth);
          if (parent) parent.focus();
        } else {
          close(true);
        }
      } else if (event.key && event.key.length === 1 && /\S/.test(event.key) && !event.ctrlKey && !event.metaKey && !event.altKey) {
        const letter = event.key.toLowerCase();
        const count = items.length;
        for (let offset = 1; offset <= count; offset += 1) {
          const index = ((at < 0 ? -1 : at) + offset + count) % count;
          const item = items[index];
          if (usable(item) && String(item.label || "").toLowerCase().startsWith(letter)) {
            focusItem(entry, index);
            break;
          }
        }
      } else {
        handled = false;
      }
      if (handled) {
        event.preventDefault();
        event.stopPropagation();
      }
    });
    menu.addEventListener("click", (event) => {
      const button = event.target.closest && event.target.closest(".context-menu-item");
      if (!button || !menu.contains(button)) return;
      event.preventDefault();
      choose(depth, Number(button.getAttribute("data-index")));
    });
    menu.addEventListener("pointermove", (event) => {
      const button = event.target.closest && event.target.closest(".context-menu-item");
      if (!button || !menu.contains(button) || !open) return;
      const index = Number(button.getAttribute("data-index"));
      if (button !== button.ownerDocument.activeElement) button.focus({ preventScroll: true });
      const item = entry.items[index];
      if (item && item.submenu && !item.disabled) openSubmenu(depth, index, false);
      else closeFrom(depth + 1);
    });
    // A press inside a menu must not move the focus out of it.
    menu.addEventListener("mousedown", (event) => event.preventDefault());
  }

  function insideMenus(node) {
    return Boolean(open) && open.menus.some((entry) => entry.element.contains(node));
  }

  function listen(doc, touch) {
    const win = doc.defaultView || root;
    const width = win.innerWidth;
    const onPress = (event) => {
      if (!insideMenus(event.target)) close(false);
    };
    const onScroll = (event) => {
      if (touch) return;
      if (!insideMenus(event.target)) close(false);
    };
    const onResize = () => {
      if (touch && win.innerWidth === width) return;
      close(false);
    };
    const onBlur = () => {
      if (!touch) close(false);
    };
    doc.addEventListener("pointerdown", onPress, true);
    doc.addEventListener("scroll", onScroll, true);
    win.addEventListener("resize", onResize);
    win.addEventListener("blur", onBlur);
    return () => {
      doc.removeEventListener("pointerdown", onPress, true);
      doc.removeEventListener("scroll", onScroll, true);
      win.removeEventListener("resize", onResize);
      win.removeEventListener("blur", onBlur);
    };
  }

  function openMenu(items, options = {}) {
    close(false);
    const list = tidy(items);
    if (!list.length) return null;
    const doc = options.doc || root.document;
    const returnFocus = options.returnFocus !== undefined ? options.returnFocus : doc.activeElement;
    const entry = buildMenu(doc, list, 0, options.label);
    open = { doc, menus: [entry], returnFocus, touch: Boolean(options.touch), cleanup: () => {} };
    wireMenu(entry, 0);
    entry.element.style.left = "0px";
    entry.element.style.top = "0px";
    doc.body.appendChild(entry.element);
    const size = entry.element.getBoundingClientRect();
    const spot = place(size, { x: Number(options.x) || 0, y: Number(options.y) || 0 }, viewOf(doc));
    entry.element.style.left = `${spot.left}px`;
    entry.element.style.top = `${spot.top}px`;
    open.cleanup = listen(doc, open.touch);
    const first = firstUsable(list);
    if (first >= 0) focusItem(entry, first);
    else entry.element.focus();
    return entry.element;
  }

  // ---------------------------------------------------------------- the text menu's actions

  let live = null;
  function announce(doc, text) {
    if (!live || !live.isConnected) {
      live = doc.getElementById("context-menu-live");
      if (!live) {
        live = doc.createElement("div");
        live.id = "context-menu-live";
        live.className = "context-menu-live";
        live.setAttribute("role", "status");
        live.setAttribute("aria-live", "polite");
        doc.body.appendChild(live);
      }
    }
    live.textContent = "";
    // A fresh text node, so the same sentence twice is announced twice.
    setTimeout(() => { live.textContent = text; }, 30);
  }

  // The selection when the menu was offered, so the actions work on what the person had
  // selected even after the menu took the focus.
  function noteSelection(doc, field) {
    if (!field) return null;
    if (isTextField(field)) {
      let start = null;
      let end = null;
      let direction = "none";
      try {
        start = field.selectionStart;
        end = field.selectionEnd;
        direction = field.selectionDirection || "none";
      } catch {
        start = null; // number fields have no selection range
      }
      const text = start !== null && end !== null ? String(field.value).slice(start, end) : String((doc.getSelection && doc.getSelection()) || "");
      return { field, start, end, direction, text };
    }
    const selection = doc.getSelection && doc.getSelection();
    const range = selection && selection.rangeCount ? selection.getRangeAt(0).cloneRange() : null;
    const inside = range && field.contains(range.commonAncestorContainer) ? range : null;
    return { field, range: inside, text: inside ? inside.toString() : "" };
  }

  function restoreSelection(doc, noted) {
    const field = noted.field;
    if (typeof field.focus === "function") field.focus({ preventScroll: true });
    if (isTextField(field)) {
      if (noted.start !== null && noted.start !== undefined) {
        try {
          field.setSelectionRange(noted.start, noted.end, noted.direction);
        } catch {
          // number fields refuse a range
        }
      }
      return;
    }
    if (noted.range) {
      const selection = doc.getSelection();
      selection.removeAllRanges();
      selection.addRange(noted.range);
    }
  }

  function runCommand(doc, name) {
    try {
      return Boolean(doc.execCommand(name));
    } catch {
      return false;
    }
  }

  function clipboardOf(doc) {
    const win = doc.defaultView || root;
    const nav = win.navigator;
    return nav && nav.clipboard ? nav.clipboard : null;
  }

  function deleteSelected(doc, noted) {
    restoreSelection(doc, noted);
    if (isTextField(noted.field) && noted.start !== null) {
      noted.field.setRangeText("", noted.start, noted.end, "end");
      noted.field.dispatchEvent(new (doc.defaultView || root).InputEvent("input", { bubbles: true, inputType: "deleteByCut" }));
    } else {
      runCommand(doc, "delete");
    }
  }

  async function copyOut(doc, noted, cut) {
    restoreSelection(doc, noted);
    if (runCommand(doc, cut ? "cut" : "copy")) return;
    const clipboard = clipboardOf(doc);
    if (!clipboard || !noted.text) return;
    await clipboard.writeText(noted.text);
    if (cut) deleteSelected(doc, noted);
  }

  function insertText(doc, noted, text) {
    const field = noted.field;
    if (isTextField(field)) {
      let start = noted.start;
      let end = noted.end;
      if (start === null || start === undefined) {
        start = String(field.value).length;
        end = start;
      }
      field.setRangeText(text, start, end, "end");
      field.dispatchEvent(new (doc.defaultView || root).InputEvent("input", { bubbles: true, inputType: "insertFromPaste", data: text }));
      return;
    }
    doc.execCommand("insertText", false, text);
  }

  async function pasteIn(doc, noted) {
    restoreSelection(doc, noted);
    const clipboard = clipboardOf(doc);
    let text = null;
    if (clipboard && typeof clipboard.readText === "function") {
      try {
        text = await clipboard.readText();
      } catch {
        text = null;
      }
    }
    if (text !== null) {
      restoreSelection(doc, noted);
      if (isTextField(noted.field)) insertText(doc, noted, text);
      else doc.execCommand("insertText", false, text);
      return;
    }
    if (runCommand(doc, "paste")) return;
    announce(doc, `This window cannot read the clipboard. Paste with ${shortcut("Mod+V")}.`);
  }

  function selectAllIn(doc, noted) {
    const field = noted.field;
    field.focus({ preventScroll: true });
    if (isTextField(field)) {
      if (typeof field.select === "function") field.select();
      return;
    }
    const range = doc.createRange();
    range.selectNodeContents(field);
    const selection = doc.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
  }

  function textMenuFor(doc, noted) {
    return textItems(textState(noted.field, noted.text), {
      cut: () => copyOut(doc, noted, true),
      copy: () => copyOut(doc, noted, false),
      paste: () => pasteIn(doc, noted),
      selectAll: () => selectAllIn(doc, noted),
    });
  }

  // ---------------------------------------------------------------- taking over right-clicking

  function install(options = {}) {
    const doc = options.doc || root.document;
    const frame = options.frame || null;
    const provide = typeof options.provide === "function" ? options.provide : () => [];
    const label = options.label || "Menu";
    let generation = 0;

    // Coordinates inside a frame become the top window's, allowing for the frame's scale.
    function topPoint(x, y) {
      if (!frame) return { x, y };
      const box = frame.getBoundingClientRect();
      const scaleX = frame.offsetWidth ? box.width / frame.offsetWidth : 1;
      const scaleY = frame.offsetHeight ? box.height / frame.offsetHeight : 1;
      return { x: box.left + x * scaleX, y: box.top + y * scaleY };
    }

    async function offer(event, target, x, y) {
      const mine = (generation += 1);
      const field = editableFrom(target);
      const noted = noteSelection(doc, field);
      const returnFocus = doc.activeElement;
      let items;
      try {
        items = await provide(event, target);
      } catch {
        items = [];
      }
      if (mine !== generation) return; // a later right-click took over
      if (!Array.isArray(items)) items = [];
      if (!tidy(items).length && noted) items = textMenuFor(doc, noted);
      if (!tidy(items).length) return;
      const point = topPoint(x, y);
      openMenu(items, { x: point.x, y: point.y, label, returnFocus: noted ? noted.field : returnFocus, doc: frame ? root.document : doc });
    }

    const onContextMenu = (event) => {
      if (event.defaultPrevented) return;
      event.preventDefault();
      offer(event, event.target, event.clientX, event.clientY);
    };
    const onKey = (event) => {
      const menuKey = event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey);
      if (!menuKey || event.defaultPrevented || insideMenus(event.target)) return;
      event.preventDefault();
      const target = doc.activeElement && doc.activeElement !== doc.documentElement ? doc.activeElement : doc.body;
      const box = target.getBoundingClientRect();
      offer(event, target, box.left + Math.min(24, box.width / 2), box.top + Math.min(box.height, 24));
    };
    doc.addEventListener("contextmenu", onContextMenu);
    doc.addEventListener("keydown", onKey);
    return () => {
      generation += 1;
      doc.removeEventListener("contextmenu", onContextMenu);
      doc.removeEventListener("keydown", onKey);
    };
  }

  root.ContextMenu = Object.freeze({
    open: openMenu,
    close,
    install,
    isOpen: () => open !== null,
    place,
    step,
    firstUsable,
    shortcut,
    keyShortcuts,
    textItems,
    textState,
    editableFrom,
    tidy,
  });
})(globalThis);
