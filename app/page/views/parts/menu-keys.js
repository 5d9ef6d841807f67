// The menu-button keys: a menu opened from the keyboard takes the focus on its first item (a
// list of choices on the chosen one), the arrows, Home and End move between its items, and when
// the menu goes away (Escape, or an item chosen) the focus goes back to the button that opened
// it instead of falling to the page's top. Menus are drawn from the store, so an item's element
// is gone after the redraw: the button is found again by its menu key.

const MENU = '[role="menu"], [role="listbox"]';
const ITEM = '[role="menuitem"], [role="option"], [role="menuitemradio"], [role="menuitemcheckbox"]';
const OPENERS = new Set(["Enter", " ", "ArrowDown", "ArrowUp"]);

/**
 * Where the focus goes among `count` items from `current` (-1 when none has it) for `key`:
 * an index, or null for a key the menu leaves alone. Arrows wrap round.
 */
export function menuStep(count, current, key) {
  if (!(count > 0)) return null;
  switch (key) {
    case "ArrowDown":
      return current < 0 ? 0 : (current + 1) % count;
    case "ArrowUp":
      return current < 0 ? count - 1 : (current - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

const usable = (item) => !item.disabled && item.getAttribute("aria-disabled") !== "true";

function itemsOf(menu) {
  return [...menu.querySelectorAll(ITEM)].filter(usable);
}

// A page menu and its button are drawn side by side; a menu placed elsewhere (the window's
// context menu) has its own keys and no button here.
function sibling(element, selector) {
  const holder = element.parentElement;
  return holder ? [...holder.children].find((child) => child !== element && child.matches(selector)) || null : null;
}

export function ownerOf(menu) {
  return sibling(menu, "[aria-haspopup][data-menu]");
}

function menuBeside(button) {
  return sibling(button, MENU);
}

// The item a freshly opened menu focuses: the chosen option of a list, else the first (or the
// last when opened with the up arrow).
function firstFocus(menu, key) {
  const items = itemsOf(menu);
  if (!items.length) return null;
  const chosen = items.find((item) => item.getAttribute("aria-selected") === "true");
  if (chosen) return chosen;
  return key === "ArrowUp" ? items[items.length - 1] : items[0];
}

const later = (work) => setTimeout(work, 0);

/** Listens on `doc` once; a second call for the same document adds nothing. */
const installed = new WeakSet();
export function installMenuKeys(doc) {
  if (!doc || typeof doc.addEventListener !== "function" || installed.has(doc)) return;
  installed.add(doc);
  const cssText = (value) => (globalThis.CSS && CSS.escape ? CSS.escape(value) : String(value).replace(/["\\]/g, "\\$&"));

  // After the redraw that closes a menu, the focus returns to its button unless something else
  // (a dialog, a field) took it.
  function returnTo(key) {
    later(() => {
      const active = doc.activeElement;
      if (active && active !== doc.body && active.isConnected) return;
      const button = doc.querySelector(`[aria-haspopup][data-menu="${cssText(key)}"]`);
      if (button && typeof button.focus === "function") button.focus();
    });
  }

  // An item chosen (by Enter, Space or the pointer) closes its menu.
  doc.addEventListener("click", (event) => {
    const target = event.target;
    const item = target && typeof target.closest === "function" ? target.closest(ITEM) : null;
    const menu = item ? item.closest(MENU) : null;
    const owner = menu ? ownerOf(menu) : null;
    if (owner) returnTo(owner.getAttribute("data-menu"));
  });

  doc.addEventListener("keydown", (event) => {
    if (event.defaultPrevented && event.key !== "Escape") return;
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const target = event.target;
    if (!target || typeof target.closest !== "function") return;
    const menu = target.closest(MENU);
    if (menu && target.closest(ITEM)) {
      const owner = ownerOf(menu);
      const key = owner ? owner.getAttribute("data-menu") : null;
      if (event.key === "Escape" || event.key === "Tab") {
        if (key !== null && event.key === "Escape") returnTo(key);
        return;
      }
      const items = itemsOf(menu);
      const next = menuStep(items.length, items.indexOf(target.closest(ITEM)), event.key);
      if (next === null) return;
      event.preventDefault();
      items[next].focus();
      return;
    }
    const button = target.closest('[aria-haspopup][data-menu]');
    if (!button || !OPENERS.has(event.key)) return;
    const key = button.getAttribute("data-menu");
    const open = button.getAttribute("aria-expanded") === "true";
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      if (!open) button.click();
    } else if (open) {
      // Enter or Space on an open menu's button closes it; the focus stays on the button.
      return;
    }
    // Enter and Space click the button themselves; the menu is drawn by then.
    later(() => {
      const fresh = doc.querySelector(`[aria-haspopup][data-menu="${cssText(key)}"]`);
      const drawn = fresh ? menuBeside(fresh) : null;
      const first = drawn ? firstFocus(drawn, event.key) : null;
      if (first) first.focus();
    });
  });
}
